/*
 * Checks the exact text that the logging wrapper writes. The fixture's logger hands its output to
 * a callback that stores it in lines_; a test runs operations through the wrapper and compares
 * Messages() with the expected lines. One test uses a fake tree with successes and failures, the
 * other an unknown kind and an empty call site.
 */
#include "lib/fs/logfs.h"

#include <gtest/gtest.h>

#include "lib/fs/fakefs.h"

namespace qm::fs {
namespace {

// A root logger of its own, so that the lines can be read back whatever
// QMTRACE says.
class LogFsTest : public ::testing::Test {
 protected:
  LogFsTest() : log_(logger::New([this](std::string_view line) { lines_.emplace_back(line); })) {}

  // The messages written so far, without their headers.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      size_t at = line.find("DEBUG: ");
      // 7 is the length of "DEBUG: "; a line without that mark is kept whole.
      out.push_back(at == std::string::npos ? line : line.substr(at + 7));
    }
    lines_.clear();
    return out;
  }

  static std::string Site(int line) { return "logfs_test.cc:" + std::to_string(line); }

  // Declared before log_, so it exists before the callback can run and is destroyed after the
  // logger.
  std::vector<std::string> lines_;
  std::unique_ptr<logger::Logger> log_;
};

TEST_F(LogFsTest, LinesCarryCallerKindUriOperationArgumentsAndResults) {
  std::shared_ptr<Filesystem> fs = NewLogFilesystem(NewFakeFilesystem("fake:///logged"), *log_);

  // The call must stay on the line right after this one, or the expected call site is off.
  const int mkdir_line = __LINE__ + 1;
  ASSERT_FALSE(fs->Mkdir("x", 0700));
  const int stat_line = __LINE__ + 1;
  ASSERT_FALSE(fs->Stat("x").error);
  const int missing_line = __LINE__ + 1;
  ASSERT_TRUE(fs->Stat("missing").error);
  const int hide_line = __LINE__ + 1;
  ASSERT_FALSE(fs->Hide("x"));
  const int remove_line = __LINE__ + 1;
  ASSERT_TRUE(fs->Remove("missing"));

  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                Site(mkdir_line) + " fake fake:/// Mkdir x -rwx------ ok\n",
                Site(stat_line) + " fake fake:/// Stat x {name=x size=0 mode=drwx------} ok\n",
                Site(missing_line) + " fake fake:/// Stat missing {} file does not exist\n",
                Site(hide_line) + " fake fake:/// Hide x ok\n",
                Site(remove_line) + " fake fake:/// Remove missing file does not exist\n",
            }));
}

TEST_F(LogFsTest, UnknownKindAndUnknownCallSite) {
  // -1 matches no named case in NewFilesystem, so it takes the default branch and Remove fails.
  std::shared_ptr<Filesystem> fs =
      NewLogFilesystem(NewFilesystem(static_cast<FilesystemType>(-1), "r"), *log_);
  EXPECT_TRUE(fs->Remove("a", Location()));
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "unknown unknown r Remove a filesystem with type unknown does not exist.\n"});
  // 0751 splits into 7 (rwx), 5 (r-x) and 1 (--x).
  EXPECT_EQ(ModeString(kModeDir | 0751), "drwxr-x--x");
  EXPECT_EQ(ModeString(0644), "-rw-r--r--");
}

}  // namespace
}  // namespace qm::fs
