#include "lib/platform/input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qm::platform {
namespace {

namespace stdfs = std::filesystem;

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        stdfs::temp_directory_path() /
        ("qmcfg-input-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream out(path_, std::ios::binary);
    content_.assign(3 * 65536 + 123, 'x');
    out << content_;
  }
  void TearDown() override {
    std::error_code ec;
    stdfs::remove(path_, ec);
  }
  std::string Name() const { return path_.string(); }

  stdfs::path path_;
  std::string content_;
};

TEST_F(InputFileTest, ReadsTheWholeFileAndFindsItUnchanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  EXPECT_EQ(in.value.view(), content_);
  EXPECT_FALSE(in.value.Check());
}

#ifndef _WIN32
TEST_F(InputFileTest, AFileCutShortWhileMappedReadsZerosAndIsReportedChanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  ASSERT_EQ(::truncate(Name().c_str(), 1000), 0);
  // Without the guard this touch of a page past the new end raises SIGBUS.
  std::string_view text = in.value.view();
  EXPECT_EQ(text[text.size() - 1], '\0');
  EXPECT_EQ(text[70000], '\0');
  EXPECT_EQ(in.value.Check().message(), "read " + Name() + ": the file changed while it was read");
}

TEST_F(InputFileTest, AFileRewrittenInPlaceIsReportedChanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  {
    std::fstream out(path_, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(10);
    out << "yyyy";  // same size, new content
  }
  // The time of the last change moves on with the write; set it apart from
  // the first in case the clock is coarse.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Name().c_str(), times, 0), 0);
  EXPECT_EQ(in.value.Check().message(), "read " + Name() + ": the file changed while it was read");
}
#endif

}  // namespace
}  // namespace qm::platform
