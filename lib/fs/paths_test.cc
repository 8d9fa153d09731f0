/*
 * Runs the path functions against fixed tables of inputs and expected texts. The flavour is an
 * argument, so the Windows rows also run on POSIX systems and the reverse. Environment lookups
 * come from FixedEnv and the current directory is passed as text, which keeps results independent
 * of the machine. The early tests pin the single steps, and the NormalizeRoot tests at the end
 * check those steps chained together, so a change in Clean, Dir or Abs can show up in both places.
 */
#include "lib/fs/paths.h"

#include <gtest/gtest.h>

namespace qm::fs {
namespace {

constexpr PathFlavor kWin = PathFlavor::kWindows;
constexpr PathFlavor kPosix = PathFlavor::kPosix;

struct PathCase {
  std::string_view in;
  std::string_view want;
};

// A ".." only cancels a named element before it: "../../x/.." loses "x" and keeps "../..", while
// at the root there is nothing above, so "/../a" is "/a". A backslash is an ordinary name
// character here.
TEST(PathTest, CleanPosix) {
  const PathCase cases[] = {
      {"", "."},
      {"/", "/"},
      {"a//b/./c/", "a/b/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../../x/..", "../.."},
      {"a\\b", "a\\b"},
      {"//x//", "/x"},
      {"./", "."},
      {"a/b/../../c", "c"},
  };
  // Streaming the input identifies the failing row, and EXPECT rather than ASSERT lets the
  // remaining rows run.
  for (const auto& c : cases) EXPECT_EQ(Clean(kPosix, c.in), c.want) << c.in;
}

TEST(PathTest, CleanWindows) {
  const PathCase cases[] = {
      {"", "."},
      {"C:", "C:."},
      {"c:/a//b/./..", "c:\\a"},
      {"C:\\..\\x", "C:\\x"},
      {"/a/b/", "\\a\\b"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\..\\x", "\\\\server\\share\\x"},
      {"//server/share/", "\\\\server\\share\\"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
      {"\\\\.\\UNC\\srv\\sh\\x\\..", "\\\\.\\UNC\\srv\\sh\\"},
      {"a/../c:", ".\\c:"},
      {"\\a\\..\\??\\c:\\x", "\\.\\??\\c:\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(kWin, c.in), c.want) << c.in;
}

// Dir cuts after the last separator and does not drop trailing ones first, so "/a/b/" gives "/a/b"
// and not "/a". Base does drop them, so "/a/b//" gives "b". NormalizeRoot depends on this
// behaviour of Dir when it appends a separator.
TEST(PathTest, DirAndBase) {
  EXPECT_EQ(Dir(kPosix, "/a/b/"), "/a/b");
  EXPECT_EQ(Dir(kPosix, "x"), ".");
  EXPECT_EQ(Dir(kPosix, "/"), "/");
  EXPECT_EQ(Dir(kWin, "C:\\"), "C:\\");
  EXPECT_EQ(Dir(kWin, "C:a\\"), "C:a");
  EXPECT_EQ(Dir(kWin, "\\"), "\\");
  EXPECT_EQ(Dir(kWin, "\\\\srv\\sh\\"), "\\\\srv\\sh\\");
  EXPECT_EQ(Dir(kWin, "\\\\srv\\sh"), "\\\\srv\\sh");
  EXPECT_EQ(Base(kPosix, "/a/b//"), "b");
  EXPECT_EQ(Base(kPosix, "///"), "/");
  EXPECT_EQ(Base(kPosix, ""), ".");
  EXPECT_EQ(Base(kWin, "C:\\x\\y.txt"), "y.txt");
  EXPECT_EQ(Base(kWin, "C:\\"), "\\");
}

TEST(PathTest, Join) {
  EXPECT_EQ(Join(kPosix, {"", "a", "", "b/../c"}), "a/c");
  // Nothing to join yields an empty text, unlike Clean, which turns an empty path into ".".
  EXPECT_EQ(Join(kPosix, {"", ""}), "");
  EXPECT_EQ(Join(kPosix, {"/", "/x"}), "/x");
  EXPECT_EQ(Join(kWin, {"C:", "\\Users\\jb"}), "C:\\Users\\jb");
  EXPECT_EQ(Join(kWin, {"C:", "Users"}), "C:Users");
  EXPECT_EQ(Join(kWin, {"", "\\Users"}), "\\Users");
  // Rooted pieces must not combine into a share name: the result keeps a single leading separator
  // instead of becoming "\\server\share".
  EXPECT_EQ(Join(kWin, {"\\", "\\server", "share"}), "\\server\\share");
  EXPECT_EQ(Join(kWin, {"\\\\?\\C:\\r", ".qmfolder"}), "\\\\?\\C:\\r\\.qmfolder");
  EXPECT_EQ(Join(kWin, {"\\\\srv\\sh", "x"}), "\\\\srv\\sh\\x");
}

// On Windows a drive needs a separator after it, and a leading separator alone is not enough
// because the drive is still open. A share name is absolute by itself.
TEST(PathTest, IsAbs) {
  EXPECT_TRUE(IsAbs(kPosix, "/x"));
  EXPECT_FALSE(IsAbs(kPosix, "x/y"));
  EXPECT_FALSE(IsAbs(kPosix, ""));
  EXPECT_TRUE(IsAbs(kWin, "C:\\x"));
  EXPECT_TRUE(IsAbs(kWin, "c:/"));
  EXPECT_FALSE(IsAbs(kWin, "C:"));
  EXPECT_FALSE(IsAbs(kWin, "C:x"));
  EXPECT_FALSE(IsAbs(kWin, "\\x"));
  EXPECT_TRUE(IsAbs(kWin, "\\\\srv\\sh"));
  EXPECT_TRUE(IsAbs(kWin, "\\\\?\\C:\\x"));
}

// Drive letters compare without case, so "c:x" resolves under "C:\work" and takes the spelling of
// cwd. For another drive its current directory is not known from cwd, so "D:x" lands at the root
// of D.
TEST(PathTest, AbsWindows) {
  EXPECT_EQ(Abs(kWin, "x\\..\\y", "C:\\work"), "C:\\work\\y");
  EXPECT_EQ(Abs(kWin, "\\x", "C:\\work"), "C:\\x");
  EXPECT_EQ(Abs(kWin, "\\x", "\\\\srv\\sh\\w"), "\\\\srv\\sh\\x");
  EXPECT_EQ(Abs(kWin, "c:x", "C:\\work"), "C:\\work\\x");
  EXPECT_EQ(Abs(kWin, "D:x", "C:\\work"), "D:\\x");
  EXPECT_EQ(Abs(kWin, "D:", "C:\\work"), "D:\\");
  EXPECT_EQ(Abs(kPosix, "x/../y", "/work"), "/work/y");
  EXPECT_EQ(Abs(kPosix, "/a/./b", "/work"), "/a/b");
}

// One leading separator is accepted and dropped, but "//x" is refused. What counts is where the
// whole name leads: "a/../../x" amounts to "../x" and fails, whereas "..x" is just a name that
// begins with dots.
TEST(PathTest, Canonicalize) {
  struct Case {
    PathFlavor flavor;
    std::string_view name;
    std::string_view want;  // empty: "not a relative path"
  };
  const Case cases[] = {
      {kPosix, ".qmfolder", ".qmfolder"},
      {kPosix, "a/./b//c/..", "a/b"},
      {kPosix, "/x", "x"},
      {kPosix, "/", "."},
      {kPosix, "", "."},
      {kPosix, "..x", "..x"},
      {kPosix, "..", ""},
      {kPosix, "../x", ""},
      {kPosix, "a/../../x", ""},
      {kPosix, "//x", ""},
      {kWin, "a/b", "a\\b"},
      {kWin, "\\x", "x"},
      {kWin, "\\", "."},
      {kWin, "\\\\srv\\sh", ""},
      {kWin, "..\\x", ""},
      {kWin, "a\\..\\..", ""},
  };
  for (const auto& c : cases) {
    Result<std::string> r = Canonicalize(c.flavor, c.name);
    // An empty want can stand for the error because a successful result is not empty: even ""
    // comes back as ".".
    if (c.want.empty()) {
      EXPECT_EQ(r.error.message(), "not a relative path") << c.name;
    } else {
      EXPECT_FALSE(r.error) << c.name;
      EXPECT_EQ(r.value, c.want) << c.name;
    }
  }
}

// Shares and already prefixed paths both begin with "\\" and stay as they are, so applying the
// function twice adds no second prefix.
TEST(PathTest, LongFilenameSupport) {
  EXPECT_EQ(LongFilenameSupport(kWin, "C:\\x"), "\\\\?\\C:\\x");
  EXPECT_EQ(LongFilenameSupport(kWin, "\\\\?\\C:\\x"), "\\\\?\\C:\\x");
  EXPECT_EQ(LongFilenameSupport(kWin, "\\\\srv\\sh\\x"), "\\\\srv\\sh\\x");
  EXPECT_EQ(LongFilenameSupport(kWin, "rel"), "rel");
  EXPECT_EQ(LongFilenameSupport(kPosix, "/x"), "/x");
}

constexpr std::string_view kNoHome =
    "no home directory found - set $HOME (or the platform equivalent)";

// A variable set to an empty text counts as missing. On Windows the drive and path pair wins over
// UserProfile, either half of the pair is enough, and HOME is ignored.
TEST(HomeTest, HomeDir) {
  struct Case {
    PathFlavor flavor;
    std::vector<std::pair<std::string, std::string>> env;
    std::string_view want;  // empty: the no-home error
  };
  const Case cases[] = {
      {kPosix, {{"HOME", "/home/u"}}, "/home/u"},
      {kPosix, {{"HOME", ""}}, ""},
      {kPosix, {{"home", "/home/u"}}, ""},
      {kPosix, {}, ""},
      {kWin, {{"HomeDrive", "C:"}, {"HomePath", "\\Users\\jb"}}, "C:\\Users\\jb"},
      {kWin, {{"HOMEDRIVE", "D:"}, {"homepath", "\\h"}, {"USERPROFILE", "C:\\p"}}, "D:\\h"},
      {kWin, {{"HomePath", "\\Users\\jb"}}, "\\Users\\jb"},
      {kWin, {{"HomeDrive", "C:"}}, "C:."},  // drive-relative, as joining cleans it
      {kWin, {{"userprofile", "C:\\Users\\up"}}, "C:\\Users\\up"},
      {kWin, {{"HomeDrive", ""}, {"HomePath", ""}, {"UserProfile", ""}}, ""},
      {kWin, {{"HOME", "C:\\h"}}, ""},
  };
  for (const auto& c : cases) {
    // The lookup is built with the flavour of the row, so "home" does not match HOME on POSIX
    // while "homepath" matches on Windows.
    Result<std::string> r = HomeDir(c.flavor, FixedEnv(c.flavor, c.env));
    if (c.want.empty()) {
      EXPECT_EQ(r.error.message(), kNoHome);
    } else {
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.value, c.want);
    }
  }
}

// Only a leading "~" that stands alone or is followed by a separator is expanded. Since "\" is no
// separator on POSIX, "~\x" is a plain name there. Unexpanded Windows paths still get their
// separators converted, as "a/~/b" shows.
TEST(HomeTest, ExpandTilde) {
  EnvLookup win = FixedEnv(kWin, {{"HomeDrive", "C:"}, {"HomePath", "\\Users\\jb"}});
  EnvLookup posix = FixedEnv(kPosix, {{"HOME", "/home/u"}});
  struct Case {
    PathFlavor flavor;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {kWin, "~", "C:\\Users\\jb"},
      {kWin, "~/x/y", "C:\\Users\\jb\\x\\y"},
      {kWin, "~\\x\\..\\z", "C:\\Users\\jb\\z"},
      {kWin, "~x", "~x"},
      {kWin, "a/~/b", "a\\~\\b"},
      {kWin, "~/", "C:\\Users\\jb"},
      {kPosix, "~", "/home/u"},
      {kPosix, "~/x//y", "/home/u/x/y"},
      {kPosix, "~\\x", "~\\x"},
      {kPosix, "~x", "~x"},
  };
  for (const auto& c : cases) {
    Result<std::string> r = ExpandTilde(c.flavor, c.in, c.flavor == kWin ? win : posix);
    EXPECT_FALSE(r.error) << c.in;
    EXPECT_EQ(r.value, c.want) << c.in;
  }
  // A missing home directory is an error only when it is needed, so "~x" succeeds with an empty
  // environment.
  EnvLookup none = FixedEnv(kWin, {});
  EXPECT_EQ(ExpandTilde(kWin, "~", none).error.message(), kNoHome);
  EXPECT_EQ(ExpandTilde(kWin, "~/x", none).error.message(), kNoHome);
  Result<std::string> untouched = ExpandTilde(kWin, "~x", none);
  EXPECT_FALSE(untouched.error);
  EXPECT_EQ(untouched.value, "~x");
}

// Trace for "~": the appended separator gives "~\", its directory part is "~", expansion gives
// "C:\Users\jb", and the prefix comes last. The appended separator also makes "C:" mean the root
// of the drive instead of its current directory, and turns "" into "\", the root of the volume of
// cwd.
TEST(RootTest, NormalizeRootWindows) {
  EnvLookup home = FixedEnv(kWin, {{"HomeDrive", "C:"}, {"HomePath", "\\Users\\jb"}});
  EnvLookup profile = FixedEnv(kWin, {{"UserProfile", "C:\\Users\\up"}});
  EnvLookup none = FixedEnv(kWin, {});
  struct Case {
    std::string_view root;
    // Points at one of the lookups above, which must outlive the table.
    const EnvLookup* env;
    std::string_view cwd;
    std::string_view want;
  };
  const Case cases[] = {
      {"C:", &home, "C:\\work\\dir", "\\\\?\\C:\\"},
      {"d:", &home, "C:\\work\\dir", "\\\\?\\d:\\"},
      {"C:\\Users\\x\\", &home, "C:\\work\\dir", "\\\\?\\C:\\Users\\x"},
      {"C:/a//b/./c/../d", &home, "C:\\work\\dir", "\\\\?\\C:\\a\\b\\d"},
      {"~", &home, "C:\\work\\dir", "\\\\?\\C:\\Users\\jb"},
      {"~", &profile, "C:\\work\\dir", "\\\\?\\C:\\Users\\up"},
      {"~/x", &home, "C:\\work\\dir", "\\\\?\\C:\\Users\\jb\\x"},
      {"~\\x", &home, "C:\\work\\dir", "\\\\?\\C:\\Users\\jb\\x"},
      {"~x", &home, "C:\\work\\dir", "\\\\?\\C:\\work\\dir\\~x"},
      {"~", &none, "C:\\work\\dir", "\\\\?\\C:\\work\\dir\\~"},
      {"\\\\server\\share\\dir\\", &home, "C:\\work\\dir", "\\\\server\\share\\dir"},
      {"\\\\server\\share\\", &home, "C:\\work\\dir", "\\\\server\\share\\"},
      {"//server/share/", &home, "C:\\work\\dir", "\\\\server\\share\\"},
      {"\\\\?\\C:\\x\\", &home, "C:\\work\\dir", "\\\\?\\C:\\x"},
      {"", &home, "C:\\work\\dir", "\\\\?\\C:\\"},
      {"", &home, "\\\\srv\\sh\\w", "\\\\srv\\sh\\"},
      {"rel\\sub", &home, "C:\\work\\dir", "\\\\?\\C:\\work\\dir\\rel\\sub"},
      {"/x/y", &home, "C:\\work\\dir", "\\\\?\\C:\\x\\y"},
      {"rel", &home, "", "rel"},  // the current directory is unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeRoot(kWin, c.root, *c.env, c.cwd), c.want) << c.root;
  }
}

// An empty root means "/", not the current directory. Without drives on POSIX, "C:" is an ordinary
// name below cwd.
TEST(RootTest, NormalizeRootPosix) {
  EnvLookup home = FixedEnv(kPosix, {{"HOME", "/home/u"}});
  EnvLookup none = FixedEnv(kPosix, {});
  const PathCase cases[] = {
      {"/a/b/", "/a/b"},
      {"", "/"},
      {"~", "/home/u"},
      {"~/x", "/home/u/x"},
      {"~\\x", "/work/~\\x"},
      {"~x", "/work/~x"},
      {"rel//./x/../y", "/work/rel/y"},
      {"C:", "/work/C:"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeRoot(kPosix, c.in, home, "/work"), c.want) << c.in;
  // A failed expansion is not reported; "~" is kept and becomes a name below cwd.
  EXPECT_EQ(NormalizeRoot(kPosix, "~", none, "/work"), "/work/~");
}

TEST(PathExtTest, Split) {
  EXPECT_EQ(SplitPathExt(".COM;.EXE;;.Bat"), (std::vector<std::string>{".com", ".exe", ".bat"}));
  EXPECT_TRUE(SplitPathExt("").empty());
}

}  // namespace
}  // namespace qm::fs
