#include "lib/platform/input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/processors.h"
#include "lib/platform/workers.h"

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
    content_.assign(3 * 65536 + 123, 'x');
    Write(content_);
  }
  // Writes the file, and dates its last change an hour back: a file changed
  // just now is read whole at once, until two reads agree (Settled below).
  void Write(std::string_view text, bool long_ago = true) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << text;
    }
    if (long_ago) {
      stdfs::last_write_time(path_, stdfs::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  void TearDown() override {
    std::error_code ec;
    stdfs::remove(path_, ec);
  }
  std::string Name() const { return path_.string(); }

  stdfs::path path_;
  std::string content_;
};

// Everything a reader can get: the whole text, or the pieces that streaming
// readers ask for.
std::string ReadAllPieces(Input& in, size_t piece, uint64_t from = 0) {
  if (in.whole()) return std::string(in.view()).substr(from);
  std::string out;
  std::string buf(piece, '\0');
  for (;;) {
    Result<size_t> r = in.Read(buf.data(), buf.size(), from + out.size());
    EXPECT_FALSE(r.error) << r.error.message();
    if (r.error || r.value == 0) return out;
    out.append(buf.data(), r.value);
  }
}

// A text read whole is looked at once its head is in, and the look's error
// ends the read; a text no longer than a head is read without a look.
TEST_F(InputFileTest, ReadWholeLooksAtTheHeadFirst) {
  std::string seen;
  const HeadCheck refuse = [&](std::string_view head) {
    seen.assign(head);
    return Error("no good");
  };
  const HeadCheck accept = [&](std::string_view head) {
    seen.assign(head);
    return Error();
  };
  // Read whole at once (on Windows), or when asked.
  Result<Input> in = ReadInputFile(Name(), &refuse);
  Error err = in.error ? in.error : in.value.ReadWhole(&refuse);
  EXPECT_EQ(err.message(), "no good");
  EXPECT_EQ(seen, content_.substr(0, kHeadBytes));

  seen.clear();
  in = ReadInputFile(Name(), &accept);
  ASSERT_FALSE(in.error);
  ASSERT_FALSE(in.value.ReadWhole(&accept));
  EXPECT_EQ(in.value.view(), content_);
  EXPECT_EQ(seen, content_.substr(0, kHeadBytes));

  // Through the path that reads every file whole at once.
  seen.clear();
  Result<std::string> read = ReadFile(Name(), &refuse);
  EXPECT_EQ(read.error.message(), "no good");
  EXPECT_EQ(seen, content_.substr(0, kHeadBytes));
  {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content_.substr(0, kHeadBytes - 1);
  }
  seen.clear();
  read = ReadFile(Name(), &refuse);
  EXPECT_FALSE(read.error) << read.error.message();
  EXPECT_EQ(read.value, content_.substr(0, kHeadBytes - 1));
  EXPECT_EQ(seen, "");
}

TEST_F(InputFileTest, ReadsTheWholeFileAndFindsItUnchanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  EXPECT_EQ(in.value.size(), content_.size());
  ASSERT_FALSE(in.value.ReadWhole());
  EXPECT_TRUE(in.value.whole());
  EXPECT_EQ(in.value.view(), content_);
  EXPECT_FALSE(in.value.Check());
}

TEST_F(InputFileTest, ReadsTheFileByPiecesAndFindsItUnchanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  EXPECT_EQ(ReadAllPieces(in.value, 1000), content_);
  EXPECT_FALSE(in.value.Check());
}

// A file changed just now is read whole when it is opened, and read again
// to see that it holds still.
TEST_F(InputFileTest, AFileChangedJustNowIsReadWholeAtOnce) {
  Write(content_, false);
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  EXPECT_TRUE(in.value.whole());
  EXPECT_EQ(in.value.view(), content_);
  EXPECT_FALSE(in.value.Check());
}

// The texts that a file is rewritten with in turn: blocks of 4 KiB, each
// holding one letter, the letter of the rewrite.
constexpr size_t kBlock = 4096, kBlocks = 1024, kLetters = 3;

// Whether text is what a file rewritten from start to end held at one
// moment: the blocks already written with one letter, the rest with the
// letter before it. A read torn between moments (the pieces read before and
// after the writer passed them, or across two rewrites) shows more runs, or
// letters out of turn.
bool HeldAtOneMoment(std::string_view text) {
  if (text.size() != kBlock * kBlocks) return false;
  size_t runs = 1;
  for (size_t i = 0; i < kBlocks; ++i) {
    std::string_view block = text.substr(i * kBlock, kBlock);
    if (block.find_first_not_of(block[0]) != std::string_view::npos) return false;
    if (i > 0 && block[0] != text[(i - 1) * kBlock]) {
      const size_t before = static_cast<size_t>(block[0] - 'a');
      const size_t after = static_cast<size_t>(text[(i - 1) * kBlock] - 'a');
      if (++runs > 2 || (before + 1) % kLetters != after) return false;
    }
  }
  return true;
}

// A file rewritten in place over and over, with the same length, while it
// is opened and read: what is read is the file at one moment (where the
// writer is held up mid-rewrite, that moment's text has blocks of two
// rewrites), or the read says that the file changed.
TEST_F(InputFileTest, AFileRewrittenWhileItIsReadGivesItAtOneMomentOrSaysSo) {
  std::vector<std::string> texts;
  for (size_t v = 0; v < kLetters; ++v) {
    texts.emplace_back(kBlock * kBlocks, static_cast<char>('a' + v));
  }
  Write(texts[0], false);
  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread writer([&] {
    for (size_t v = 1; !stop.load(); ++v) {
      const std::string& text = texts[v % kLetters];
      std::fstream out(path_, std::ios::in | std::ios::out | std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      ++rewrites;
    }
  });
  int changed = 0;
  const int rewrites_before = rewrites.load();
  for (int i = 0; i < 20; ++i) {
    Result<Input> in = ReadInputFile(Name());
    if (in.error) {
      EXPECT_EQ(in.error.message(), "read " + Name() + ": the file changed while it was read");
      ++changed;
      continue;
    }
    ASSERT_TRUE(in.value.whole());
    EXPECT_TRUE(HeldAtOneMoment(in.value.view())) << "a torn text";
  }
  const int rewrites_during = rewrites.load() - rewrites_before;
  stop = true;
  writer.join();
  // A writer that kept writing (two rewrites or more for each read, which a
  // slowed build may not reach) is seen: reads that keep differing are
  // reported, never taken for the file.
  if (rewrites_during >= 40) {
    EXPECT_GT(changed, 0) << rewrites_during << " rewrites";
  }
  // Once the writer is gone the file holds still and reads whole.
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  EXPECT_TRUE(HeldAtOneMoment(in.value.view()));
}

#ifndef _WIN32
TEST_F(InputFileTest, AFileCutShortWhileReadIsReportedChanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  std::string buf(1000, '\0');
  ASSERT_EQ(in.value.Read(buf.data(), buf.size(), 0).value, 1000u);
  ASSERT_EQ(::truncate(Name().c_str(), 5000), 0);
  EXPECT_EQ(ReadAllPieces(in.value, 1000, 1000).size(), 4000u);
  EXPECT_EQ(in.value.Check().message(), "read " + Name() + ": the file changed while it was read");
}

TEST_F(InputFileTest, AFileCutShortBeforeItIsReadWholeIsReportedChanged) {
  Result<Input> in = ReadInputFile(Name());
  ASSERT_FALSE(in.error) << in.error.message();
  ASSERT_EQ(::truncate(Name().c_str(), 5000), 0);
  ASSERT_FALSE(in.value.ReadWhole());
  EXPECT_EQ(in.value.view().size(), 5000u);
  EXPECT_EQ(in.value.Check().message(), "read " + Name() + ": the file changed while it was read");
}

// A large file is read whole in pieces at once (four of them on four
// processors, whatever the machine has): the text is the file's, across the
// seams, and a file cut in the first or a later piece before the read gives
// what it still holds and is reported changed.
TEST_F(InputFileTest, ALargeFileIsReadWholeInPieces) {
  SetUsableProcessorsForTesting(4);
  const size_t shared_before = Workers::Shared().shared_runs();
  const size_t size = (9u << 20) + 7;
  std::string large(size, '\0');
  for (size_t i = 0; i < size; ++i) large[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  for (size_t cut : {size, size_t{5000}, size_t{5u << 20}}) {
    Write(large);
    Result<Input> in = ReadInputFile(Name());
    ASSERT_FALSE(in.error) << in.error.message();
    if (cut < size) {
      ASSERT_EQ(::truncate(Name().c_str(), static_cast<off_t>(cut)), 0);
    }
    ASSERT_FALSE(in.value.ReadWhole());
    EXPECT_TRUE(in.value.view() == std::string_view(large).substr(0, cut)) << cut;
    EXPECT_EQ(in.value.Check().message(),
              cut < size ? "read " + Name() + ": the file changed while it was read" : "");
  }
  if (ThreadsBuilt()) {
    EXPECT_GT(Workers::Shared().shared_runs(), shared_before);
  }
  SetUsableProcessorsForTesting(0);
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
