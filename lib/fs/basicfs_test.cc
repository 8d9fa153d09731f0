/*
 * Runs the file system class on real temporary directories and checks the effects both through it
 * and through std::filesystem. Each fixture test gets its own directory, with fs_ rooted there,
 * and creates the entries it needs. The remaining tests cover how roots are spelled and expanded
 * and how Windows modes are computed, and need no directory of their own. Expected paths are built
 * with the library's path helpers, so that one test can serve both platforms; ScopedEnv isolates
 * the tests that change environment variables.
 */
#include "lib/fs/basicfs.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "lib/fs/filesystem.h"
#include "lib/fs/paths.h"
#include "tests/support/links.h"

namespace qm::fs {
namespace {

namespace stdfs = std::filesystem;
using testsupport::Content;
using testsupport::LinkKind;
using testsupport::MakeLink;
#ifdef _WIN32
using testsupport::RunOnHost;
#endif

// In C++20 u8string yields char8_t units, which do not convert to std::string, so the bytes are
// copied one by one.
std::string Utf8(const stdfs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// A fresh directory under the system's temporary directory, removed after
// the test.
class BasicFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count keeps the names of successive directories apart. create_directories
    // returns false for a directory that already exists, so a clash fails the set-up instead of
    // mixing two tests' files.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = stdfs::temp_directory_path() / ("qmfs-test-" + std::to_string(stamp));
    ASSERT_TRUE(stdfs::create_directories(dir_));
    fs_ = NewFilesystem(FilesystemType::kBasic, Utf8(dir_));
  }
  void TearDown() override {
    // With an error code, a failed removal is ignored rather than thrown out of the clean-up.
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }

  // The full path the file system gives a name, as its errors show it.
  std::string Full(std::string_view name) const {
    // URI leaves out the long-name prefix that a root may carry, so the joined path goes through
    // LongFilenameSupport to match the errors.
    return LongFilenameSupport(kNative, Join(kNative, {fs_->URI(), name}));
  }

  stdfs::path dir_;
  std::shared_ptr<Filesystem> fs_;
};

TEST_F(BasicFsTest, TypeAndUri) {
  EXPECT_EQ(fs_->Type(), FilesystemType::kBasic);
  EXPECT_EQ(fs_->URI(), Clean(kNative, Utf8(dir_)));
}

TEST_F(BasicFsTest, MkdirStatHideRemove) {
  // An Error tests true when it holds a failure, so ASSERT_FALSE around a call demands success.
  ASSERT_FALSE(fs_->Mkdir("d", 0700));
  Result<FileInfo> info = fs_->Stat("d");
  ASSERT_FALSE(info.error) << info.error.message();
  EXPECT_TRUE(info.value.IsDir());
  EXPECT_EQ(info.value.Name(), "d");
  EXPECT_FALSE(fs_->Hide("d"));
  EXPECT_TRUE(fs_->Stat("d").value.IsDir());

  // Remove is not recursive: with d/e inside, d must stay until its child is gone.
  ASSERT_FALSE(fs_->Mkdir("d/e", 0755));
  Error not_empty = fs_->Remove("d");
  ASSERT_TRUE(not_empty);
  // rfind from position 0 tests for a prefix; the system's own message after it is left open.
  EXPECT_EQ(not_empty.message().rfind("remove " + Full("d") + ": ", 0), 0u) << not_empty.message();
  ASSERT_FALSE(fs_->Remove("d/e"));
  ASSERT_FALSE(fs_->Remove("d"));
  EXPECT_TRUE(fs_->Stat("d").error);
}

TEST_F(BasicFsTest, MarkerRepairSequence) {
  // An old marker file becomes a marker directory.
  {
    // The inner block closes the stream, so the 10 characters are in the file before Stat reads
    // its size.
    std::ofstream(dir_ / ".qmfolder") << "old marker";
  }
  Result<FileInfo> old = fs_->Stat(".qmfolder");
  ASSERT_FALSE(old.error) << old.error.message();
  EXPECT_FALSE(old.value.IsDir());
  EXPECT_EQ(old.value.Size(), 10);
  // The file has to go first, since Mkdir fails on a name that is already taken.
  ASSERT_FALSE(fs_->Remove(".qmfolder"));
  ASSERT_FALSE(fs_->Mkdir(".qmfolder", 0700));
  EXPECT_FALSE(fs_->Hide(".qmfolder"));
  EXPECT_TRUE(fs_->Stat(".qmfolder").value.IsDir());
  EXPECT_TRUE(stdfs::is_directory(dir_ / ".qmfolder"));
}

TEST_F(BasicFsTest, RemovingALinkKeepsItsTarget) {
  // A folder whose marker is a link to a file outside the folder.
  ASSERT_TRUE(stdfs::create_directory(dir_ / "folder"));
  {
    std::ofstream(dir_ / "target") << "outside";
  }
  stdfs::path link = dir_ / "folder" / ".qmfolder";
  std::string why;
  LinkKind kind = MakeLink(dir_ / "target", link, why);
  if (kind == LinkKind::kNone) GTEST_SKIP() << "cannot create a symbolic link here: " << why;
  std::shared_ptr<Filesystem> folder = NewFilesystem(FilesystemType::kBasic, Utf8(dir_ / "folder"));
  // Stat follows the link, so the 7 bytes are those of "outside" in the target.
  ASSERT_EQ(folder->Stat(".qmfolder").value.Size(), 7);

  Error err = folder->Remove(".qmfolder");
  // The target must be intact whether or not the link could be removed, so this is checked before
  // the cases part.
  EXPECT_EQ(Content(dir_ / "target"), "outside");
  if (kind == LinkKind::kHost && err) {
    // wine cannot remove a host link without its target: both stay, and the
    // error says why.
    std::string full = LongFilenameSupport(kNative, Join(kNative, {folder->URI(), ".qmfolder"}));
    EXPECT_EQ(err.message(),
              "remove " + full + ": the link cannot be removed here without removing its target");
    EXPECT_EQ(Content(link), "outside");
#ifdef _WIN32
    // Nor can the test's clean-up: the host removes its link.
    EXPECT_TRUE(RunOnHost("/bin/rm", L"-f --", {link}, link, false));
#endif
  } else {
    EXPECT_FALSE(err) << err.message();
    // Had the link stayed, its target would be found through it.
    EXPECT_TRUE(folder->Stat(".qmfolder").error);
    // The marker directory can take the link's place.
    EXPECT_FALSE(folder->Mkdir(".qmfolder", 0700));
    // is_directory follows links too, but the target is a file, so true means that a real
    // directory has taken the link's place.
    EXPECT_TRUE(stdfs::is_directory(link));
  }
}

TEST_F(BasicFsTest, ReadOnlyFileIsRemoved) {
  {
    std::ofstream(dir_ / "ro") << "x";
  }
  stdfs::permissions(
      dir_ / "ro", stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
  // The file really is read-only, or the test would tell nothing.
  ASSERT_EQ(stdfs::status(dir_ / "ro").permissions() & stdfs::perms::owner_write,
            stdfs::perms::none);
  // On Windows a plain delete refuses a read-only file, while POSIX asks for write permission on
  // the directory and not on the file; the result must be the same on both.
  ASSERT_FALSE(fs_->Remove("ro"));
  EXPECT_FALSE(stdfs::exists(dir_ / "ro"));
}

#ifdef _WIN32
TEST_F(BasicFsTest, HideSetsTheHiddenAttribute) {
  // A name without a leading dot: some emulations report dot names as hidden
  // whatever their attributes say.
  ASSERT_FALSE(fs_->Mkdir("marker", 0700));
  std::wstring path = (dir_ / "marker").wstring();
  ASSERT_FALSE(fs_->Hide("marker"));
  // The attributes are read straight from Windows, past the class under test.
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  EXPECT_NE(attrs & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attrs & FILE_ATTRIBUTE_DIRECTORY, 0u);
  Error missing = fs_->Hide("missing");
  EXPECT_EQ(missing.message().rfind("hide " + Full("missing") + ": ", 0), 0u) << missing.message();
}
#endif

TEST_F(BasicFsTest, SystemErrorsNameOperationAndPath) {
  Error stat_err = fs_->Stat("missing").error;
  Error remove_err = fs_->Remove("missing");
  // This call succeeds, so that the next one meets an existing entry.
  ASSERT_FALSE(fs_->Mkdir("d", 0700));
  Error mkdir_err = fs_->Mkdir("d", 0700);
  Error nested_err = fs_->Mkdir("no/such", 0700);
  // The explicit length keeps the NUL and the x behind it, which a conversion from a plain literal
  // would drop.
  Error nul_err = fs_->Stat(std::string("d\0x", 3)).error;
#ifdef _WIN32
  // The wording of Windows messages depends on the system's language, so only the prefix is
  // compared. Such messages usually end in a line break, which must not reach the error text.
  for (const auto& [err, prefix] :
       {std::pair{stat_err, "stat " + Full("missing") + ": "},
        std::pair{remove_err, "remove " + Full("missing") + ": "},
        std::pair{mkdir_err, "mkdir " + Full("d") + ": "},
        std::pair{nested_err, "mkdir " + Full("no/such") + ": "},
        std::pair{nul_err, "stat " + Full(std::string("d\0x", 3)) + ": "}}) {
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind(prefix, 0), 0u) << err.message();
    EXPECT_NE(err.message().back(), '\n');
  }
#else
  // Here the whole message can be compared, because strerror supplies the same wording to both
  // sides.
  EXPECT_EQ(stat_err.message(), "stat " + Full("missing") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(remove_err.message(), "remove " + Full("missing") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(mkdir_err.message(), "mkdir " + Full("d") + ": " + std::strerror(EEXIST));
  EXPECT_EQ(nested_err.message(), "mkdir " + Full("no/such") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(nul_err.message(),
            "stat " + Full(std::string("d\0x", 3)) + ": " + std::strerror(EINVAL));
#endif
}

TEST_F(BasicFsTest, NamesMustStayBelowTheRoot) {
  // "d/../../x" starts below the root but resolves to "../x", so a look at its first part alone
  // would let it pass.
  for (std::string_view name : {"..", "../x", "d/../../x"}) {
    EXPECT_EQ(fs_->Stat(name).error.message(), "not a relative path") << name;
    EXPECT_EQ(fs_->Mkdir(name, 0700).message(), "not a relative path") << name;
    EXPECT_EQ(fs_->Remove(name).message(), "not a relative path") << name;
    EXPECT_EQ(fs_->Hide(name).message(), "not a relative path") << name;
  }
  // A name that looks absolute is taken below the root.
  ASSERT_FALSE(fs_->Mkdir("/abs", 0700));
  EXPECT_TRUE(stdfs::is_directory(dir_ / "abs"));
  EXPECT_TRUE(fs_->Stat("/").value.IsDir());

  BasicFilesystem empty_root("");
  // The calls below omit the location, which the overrides in BasicFilesystem require; default
  // arguments follow the static type, so they are made through the base class.
  Filesystem& empty = empty_root;
  EXPECT_EQ(empty.Stat(".qmfolder").error.message(), "filename is invalid");
  EXPECT_EQ(empty.Hide(".qmfolder").message(), "filename is invalid");
}

TEST(BasicFsRootTest, UriDropsLongNamePrefix) {
  // The constructor does not normalise, so Windows roots can be tested on any platform. Only the
  // four-character prefix is dropped; the share path in the next case keeps its two leading
  // backslashes.
  EXPECT_EQ(BasicFilesystem("\\\\?\\C:\\x").URI(), "C:\\x");
  EXPECT_EQ(BasicFilesystem("\\\\srv\\sh\\x").URI(), "\\\\srv\\sh\\x");
  EXPECT_EQ(BasicFilesystem("/home/u").URI(), "/home/u");
}

TEST(WindowsFileModeTest, ExecutableExtensionsAndNoWritesForOthers) {
  const std::vector<std::string> exts = {".com", ".exe", ".bat"};
  struct Case {
    FileMode mode;
    std::string_view name;
    FileMode want;
  };
  // For "run.EXE", 0666 with the execute bits 0111 is 0777, and clearing 0022 leaves 0755.
  // "run.exe.txt" is judged by ".txt" and gets 0644. 0444 becomes 0555, with no write bits to
  // clear, and kModeDir passes through unchanged.
  const Case cases[] = {
      {0666, "run.EXE", 0755},
      {0666, "run.exe.txt", 0644},
      {0666, "noext", 0644},
      {0444, "x.bat", 0555},
      {kModeDir | 0777, "dir.com", kModeDir | 0755},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsFileMode(c.mode, c.name, exts), c.want) << c.name;
  }
}

// Sets or (with nullptr) removes a variable of this process, the way a user
// or the system would, and puts the old value back at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
#ifdef _WIN32
    std::wstring wname = Wide(name);
    // With no buffer the call returns the size including the final NUL, or 0 for a variable that
    // is not set. The second call returns the length without the NUL, so the resize cuts it off.
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n != 0) {
      old_.emplace(n, L'\0');
      old_->resize(::GetEnvironmentVariableW(wname.c_str(), old_->data(), n));
    }
    ::SetEnvironmentVariableW(wname.c_str(), value ? Wide(value).c_str() : nullptr);
#else
    // The value is copied before the change, since setenv may invalidate what getenv returned. An
    // empty old_ records that the variable was not set.
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }
  ~ScopedEnv() {
#ifdef _WIN32
    ::SetEnvironmentVariableW(Wide(name_).c_str(), old_ ? old_->c_str() : nullptr);
#else
    // A variable that did not exist is removed again, not left behind as an empty one.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
#endif
  }

 private:
#ifdef _WIN32
  // Going through char8_t makes path read the bytes as UTF-8 and not in the system's code page.
  static std::wstring Wide(std::string_view s) {
    return stdfs::path(std::u8string(s.begin(), s.end())).wstring();
  }
  std::optional<std::wstring> old_;
#else
  std::optional<std::string> old_;
#endif
  // The pointer is kept, not the text, so the name must outlive the object; string literals do.
  const char* name_;
};

TEST(BasicFsRootTest, TildeUsesTheProcessEnvironment) {
#ifdef _WIN32
  // Names in any case; HomeDrive with HomePath first, UserProfile after.
  ScopedEnv drive("HOMEDRIVE", "Q:");
  ScopedEnv path("homepath", "\\Users\\j\xc3\xbcrg");
  ScopedEnv profile("UserProfile", "P:\\Profiles\\p");
  EXPECT_EQ(NewFilesystem(FilesystemType::kBasic, "~/Sync")->URI(), "Q:\\Users\\j\xc3\xbcrg\\Sync");
  EXPECT_EQ(ExpandTilde("~").value, "Q:\\Users\\j\xc3\xbcrg");
  {
    // These spellings differ from those set above but reach the same variables, since Windows
    // ignores case in their names.
    ScopedEnv no_drive("HomeDrive", nullptr);
    ScopedEnv no_path("HomePath", nullptr);
    EXPECT_EQ(NewFilesystem(FilesystemType::kBasic, "~")->URI(), "P:\\Profiles\\p");
    ScopedEnv no_profile("USERPROFILE", nullptr);
    EXPECT_EQ(ExpandTilde("~\\x").error.message(),
              "no home directory found - set $HOME (or the platform equivalent)");
  }
#else
  // The two escaped bytes are one non-ASCII letter in UTF-8, which must come through the expansion
  // unchanged.
  ScopedEnv home("HOME", "/home/j\xc3\xbcrg");
  EXPECT_EQ(NewFilesystem(FilesystemType::kBasic, "~/Sync")->URI(), "/home/j\xc3\xbcrg/Sync");
  EXPECT_EQ(ExpandTilde("~").value, "/home/j\xc3\xbcrg");
  // This second guard is destroyed first and puts back the value set by home, which then restores
  // the original.
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(ExpandTilde("~/x").error.message(),
            "no home directory found - set $HOME (or the platform equivalent)");
#endif
}

TEST(BasicFsRootTest, RootIsNormalisedWithoutDiskAccess) {
  // The relative root with its trailing slash must come out absolute, below the working directory
  // and without the slash.
  std::shared_ptr<Filesystem> fs = NewFilesystem(FilesystemType::kBasic, "no/such/dir/");
  std::string cwd = Utf8(stdfs::current_path());
  EXPECT_EQ(fs->URI(), Join(kNative, {cwd, "no", "such", "dir"}));
  // The directory does not exist and building the file system did not create it, so the first
  // access fails.
  EXPECT_TRUE(fs->Stat(".qmfolder").error);
}

}  // namespace
}  // namespace qm::fs
