#include "lib/platform/long_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

// A name element of n characters; long paths are made of these.
std::string Name(char c, size_t n) {
  return std::string(n, c);
}

// The full form of a relative path as a system in C:\work would give it
// (only joined: the conversion must resolve "." and ".." itself), and ""
// for a name that stands for one the system cannot resolve.
std::string WorkDirFull(std::string_view path) {
  // With no full form to work on, LongPathForm hands a relative path back as it was given.
  if (path == "unresolvable") return "";
  // Absolute paths come back untouched, slashes and ".." included, so the table sees the cleaning
  // done by LongPathForm itself.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    return std::string(path);
  }
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/')) {
    return std::string(path);
  }
  return "C:\\work\\" + std::string(path);
}

TEST(LongPathForm, PrefixesLongPathsAndLeavesShortOnes) {
  const std::string a = Name('a', 150), b = Name('b', 150);
  // 120 three-byte characters: 360 bytes but 120 UTF-16 units.
  std::string cjk;
  // Two such elements in "C:\...\...\doc.xml" make 3 + 120 + 1 + 120 + 8 = 252 units, under the
  // limit, though the bytes are far over it.
  for (int i = 0; i < 120; ++i) cjk += "\xE5\x86\x99";
  // 70 four-byte characters: 280 bytes and 140 units, in each of two elements.
  std::string emoji;
  // Two of these make 3 + 140 + 1 + 140 = 284 units, over the limit; counted as characters they
  // would be only 144 and pass as short.
  for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x93\xB7";
  struct Case {
    const char* name;
    std::string path, want;
  };
  // The relative path with the 100-character name has 150 + 1 + 100 + 4 = 255 units, but
  // "C:\work\" adds 8 and brings it to 263, so the full length decides.
  const std::vector<Case> cases = {
      {"short absolute", "C:\\work\\doc.xml", "C:\\work\\doc.xml"},
      {"short relative", "sub\\doc.xml", "sub\\doc.xml"},
      {"short with dot dot", "C:\\a\\..\\doc.xml", "C:\\a\\..\\doc.xml"},
      {"long drive path", "C:\\" + a + "\\" + b + "\\doc.xml",
       "\\\\?\\C:\\" + a + "\\" + b + "\\doc.xml"},
      {"long drive path with slashes", "D:/" + a + "/" + b + "/doc.xml",
       "\\\\?\\D:\\" + a + "\\" + b + "\\doc.xml"},
      {"long path with dot and dot dot", "C:\\" + a + "\\.\\x\\..\\" + b + "\\\\doc.xml",
       "\\\\?\\C:\\" + a + "\\" + b + "\\doc.xml"},
      {"dot dot never climbs above the drive", "C:\\..\\..\\" + a + "\\" + b,
       "\\\\?\\C:\\" + a + "\\" + b},
      {"trailing separator kept", "C:\\" + a + "\\" + b + "\\",
       "\\\\?\\C:\\" + a + "\\" + b + "\\"},
      {"long UNC path", "\\\\server\\share\\" + a + "\\" + b + "\\doc.xml",
       "\\\\?\\UNC\\server\\share\\" + a + "\\" + b + "\\doc.xml"},
      {"UNC path with slashes and dot dot", "//server/share/x/../" + a + "/" + b,
       "\\\\?\\UNC\\server\\share\\" + a + "\\" + b},
      {"dot dot never climbs above the share", "\\\\server\\share\\..\\" + a + "\\" + b,
       "\\\\?\\UNC\\server\\share\\" + a + "\\" + b},
      {"long relative path", a + "\\" + b + "\\doc.xml",
       "\\\\?\\C:\\work\\" + a + "\\" + b + "\\doc.xml"},
      {"short relative path that is long in full", a + "\\" + Name('c', 100) + ".xml",
       "\\\\?\\C:\\work\\" + a + "\\" + Name('c', 100) + ".xml"},
      {"long relative path with dot dot", "x\\..\\" + a + "\\..\\" + b + "\\" + a,
       "\\\\?\\C:\\work\\" + b + "\\" + a},
      {"already extended", "\\\\?\\C:\\" + a + "\\" + b + "\\..\\doc.xml",
       "\\\\?\\C:\\" + a + "\\" + b + "\\..\\doc.xml"},
      {"already extended UNC", "\\\\?\\UNC\\server\\share\\" + a + "\\" + b,
       "\\\\?\\UNC\\server\\share\\" + a + "\\" + b},
      {"device path", "\\\\.\\pipe\\" + a + "\\" + b, "\\\\.\\pipe\\" + a + "\\" + b},
      {"NT path", "\\??\\C:\\" + a + "\\" + b, "\\??\\C:\\" + a + "\\" + b},
      {"characters counted in UTF-16 units: short", "C:\\" + cjk + "\\" + cjk + "\\doc.xml",
       "C:\\" + cjk + "\\" + cjk + "\\doc.xml"},
      {"characters counted in UTF-16 units: long", "C:\\" + emoji + "\\" + emoji,
       "\\\\?\\C:\\" + emoji + "\\" + emoji},
      {"unresolvable relative path left to the system", "unresolvable", "unresolvable"},
      {"server without a share left to the system", "\\\\" + a + b, "\\\\" + a + b},
  };
  for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.path, WorkDirFull), c.want) << c.name;
}

TEST(LongPathForm, TheLimitCountsTheTerminatingNul) {
  // "C:\" and a name: kMaxPath - 1 units open as they are, kMaxPath do not.
  const std::string fits = "C:\\" + Name('f', kMaxPath - 4);
  // 3 + 257 = 260 units reach kMaxPath and get the prefix; the name one shorter gives 259 and
  // stays as it is.
  const std::string over = "C:\\" + Name('f', kMaxPath - 3);
  EXPECT_EQ(LongPathForm(fits, WorkDirFull), fits);
  EXPECT_EQ(LongPathForm(over, WorkDirFull), "\\\\?\\" + over);
}

TEST(LongPathForm, AsksForTheFullFormOfRelativeAndLongPathsOnly) {
  std::vector<std::string> asked;
  FullPathFn record = [&](std::string_view p) {
    asked.emplace_back(p);
    return WorkDirFull(p);
  };
  const std::string a = Name('a', 300);
  LongPathForm("C:\\short.xml", record);
  // Longer than the limit on purpose: the device prefix alone must keep it from the resolver.
  LongPathForm("\\\\?\\C:\\" + a, record);
  EXPECT_TRUE(asked.empty());
  // A relative path is asked about even when short, since its full form may be too long.
  LongPathForm("short.xml", record);
  LongPathForm("C:\\" + a, record);
  // Comparing the whole list also checks that each path is asked about once, in its original
  // spelling.
  EXPECT_EQ(asked, (std::vector<std::string>{"short.xml", "C:\\" + a}));
}

}  // namespace
}  // namespace qm::platform
