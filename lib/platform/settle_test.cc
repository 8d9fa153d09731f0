#include "lib/platform/settle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qm::platform {
namespace {

// A file as positioned reads see it.
PositionedRead Reading(const std::string& file) {
  return [&file](char* buf, size_t n, uint64_t offset) -> Result<size_t> {
    if (offset >= file.size()) return {0, {}};
    n = std::min<size_t>(n, file.size() - offset);
    std::memcpy(buf, file.data() + offset, n);
    return {n, {}};
  };
}

TEST(Settle, ReadsSameAgainComparesEveryByteAndTheEnd) {
  const std::string text(200000, 'x');
  std::string file = text;
  EXPECT_TRUE(ReadsSameAgain(text, Reading(file)).value);
  file[150000] = 'y';
  EXPECT_FALSE(ReadsSameAgain(text, Reading(file)).value);
  file = text + "z";
  EXPECT_FALSE(ReadsSameAgain(text, Reading(file)).value);
  file = text.substr(1);
  EXPECT_FALSE(ReadsSameAgain(text, Reading(file)).value);
  const PositionedRead failing = [](char*, size_t, uint64_t) -> Result<size_t> {
    return {0, Error("Input/output error")};
  };
  EXPECT_EQ(ReadsSameAgain(text, failing).error.message(), "Input/output error");
}

// A head that does not read the same again may mix two texts: its error is
// not taken, and the whole text's comparison is left to find the change.
TEST(Settle, AHeadsVerdictStandsOnlyWhereItReadsTheSameAgain) {
  const HeadCheck refuse = [](std::string_view) { return Error("no good"); };
  std::string file = "head" + std::string(100, '-');
  const PositionedRead read = Reading(file);
  const HeadCheck twice = CheckedTwice(refuse, read);
  EXPECT_EQ(twice("head").message(), "no good");
  EXPECT_FALSE(twice("hexd"));
  // What follows the head may change without a word.
  file.back() = '+';
  EXPECT_EQ(twice("head").message(), "no good");
  EXPECT_FALSE(CheckedTwice([](std::string_view) { return Error(); }, read)("hexd"));
}

TEST(Settle, AFileChangedRecentlyMayStillBeBeingWritten) {
  const int64_t now = int64_t{1800000000} * 1000000000;
  EXPECT_TRUE(MayStillBeWritten(now, now));
  EXPECT_TRUE(MayStillBeWritten(now - kSettleNanoseconds + 1, now));
  EXPECT_FALSE(MayStillBeWritten(now - kSettleNanoseconds, now));
  EXPECT_TRUE(MayStillBeWritten(now + 3600 * int64_t{1000000000}, now));  // a clock set wrong
}

}  // namespace
}  // namespace qm::platform
