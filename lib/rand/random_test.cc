/*
 * Checks the random strings and the integer source beneath them, with scripted inputs wherever an
 * exact result is expected. FakeSource replaces the source to show which draws Int63n rejects and
 * how String maps the rest to characters. The reader functions replace the system's bytes to show
 * how SecureSource buffers, orders and masks them, and how it fails. The remaining tests use real
 * randomness and so assert only properties that hold for practically any output.
 */
#include "lib/rand/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "lib/platform/random.h"
#include "lib/rand/securesource.h"

namespace qm::rand {
namespace {

constexpr int64_t kMax63 = std::numeric_limits<int64_t>::max();

// Hands out fixed values in order and counts the draws.
class FakeSource : public Source {
 public:
  explicit FakeSource(std::vector<int64_t> values) : values_(std::move(values)) {}
  int64_t Int63() override {
    // Zero is accepted by Int63n for every positive n, so a script that is too short fails the
    // test instead of looping forever.
    if (next_ >= values_.size()) {
      ADD_FAILURE() << "fake source exhausted";
      return 0;
    }
    return values_[next_++];
  }
  size_t draws() const { return next_; }

 private:
  std::vector<int64_t> values_;
  size_t next_ = 0;
};

TEST(Int63nTest, RejectsDrawsFromTheIncompleteLastBlock) {
  // The largest accepted draw for 55 ends the last complete block of 55.
  const uint64_t range = uint64_t{1} << 63;
  // 2^63 % 55 is 8, so max is 2^63 - 9 and the eight values above it are rejected.
  const int64_t max = static_cast<int64_t>(range - 1 - range % 55);
  ASSERT_EQ(max % 55, 54);
  struct Case {
    std::vector<int64_t> draws;
    int64_t n;
    int64_t want;
    size_t used;
  };
  // The used column tells a rejected draw from an accepted one: in the second case max + 1 is a
  // multiple of 55 and would also give 0, but after one draw instead of two.
  const Case cases[] = {
      {{kMax63, max + 1, max}, 55, 54, 3},
      {{max + 1, 0}, 55, 0, 2},
      {{55}, 55, 0, 1},
      {{109}, 55, 54, 1},
      {{123456789}, 55, 123456789 % 55, 1},
      // A power of two divides the range: nothing is rejected.
      {{kMax63}, 64, 63, 1},
      {{kMax63}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    FakeSource source(c.draws);
    EXPECT_EQ(Int63n(source, c.n), c.want) << c.n << " " << c.draws[0];
    EXPECT_EQ(source.draws(), c.used) << c.n << " " << c.draws[0];
  }
}

TEST(StringTest, MapsEachIndexToTheAlphabet) {
  EXPECT_EQ(kAlphabet.size(), 55u);
  // Indexes 0 and 6 are the first and last digits, 7 and 31 the small letters, 32 and 54 the
  // capitals. kMax63 is rejected and 166 % 55 = 1 takes its place, so seven characters cost eight
  // draws.
  FakeSource source({0, 6, 7, 31, 32, 54, kMax63, 55 * 3 + 1});
  EXPECT_EQ(String(source, 7), "29azAZ3");
  EXPECT_EQ(source.draws(), 8u);
}

TEST(StringTest, DrawsFromTheSecureGenerator) {
  Init();
  EXPECT_EQ(String(0), "");
  std::string a = String(32);
  std::string b = String(32);
  ASSERT_EQ(a.size(), 32u);
  ASSERT_EQ(b.size(), 32u);
  for (char c : a + b) {
    EXPECT_NE(kAlphabet.find(c), std::string_view::npos) << c;
  }
  // Equal keys would take 55^32 to 1 odds.
  EXPECT_NE(a, b);
}

// A reader that writes 0, 1, 2, ... across calls and counts its calls.
int g_reader_calls = 0;
// Wraps from 255 to 0, so a 4096-byte fill holds 16 full cycles and the next fill starts at 0
// again.
uint8_t g_next_byte = 0;
Error CountingReader(std::span<uint8_t> buf) {
  ++g_reader_calls;
  for (uint8_t& b : buf) b = g_next_byte++;
  return {};
}

Error FullReader(std::span<uint8_t> buf) {
  std::fill(buf.begin(), buf.end(), uint8_t{0xFF});
  return {};
}

Error FailingReader(std::span<uint8_t>) {
  return Error("getrandom: boom");
}

TEST(SecureSourceTest, ReadsBigEndianThroughItsBuffer) {
  g_reader_calls = 0;
  g_next_byte = 0;
  SecureSource source(CountingReader);
  EXPECT_EQ(g_reader_calls, 0);  // nothing is read before the first draw
  EXPECT_EQ(source.Int63(), 0x0001020304050607);
  EXPECT_EQ(source.Int63(), 0x08090A0B0C0D0E0F);
  EXPECT_EQ(g_reader_calls, 1);
  // The top bit is cleared: bytes 0x80..0x87 give 0x0081828384858687.
  for (int i = 2; i < 16; ++i) source.Int63();
  // Sixteen draws have used 128 bytes, so this one starts at byte 0x80.
  EXPECT_EQ(source.Int63(), 0x0081828384858687);
  // 4096 bytes serve 512 draws; the next one refills.
  for (int i = 17; i < 512; ++i) source.Int63();
  EXPECT_EQ(g_reader_calls, 1);
  EXPECT_EQ(source.Int63(), 0x0001020304050607);
  EXPECT_EQ(g_reader_calls, 2);

  SecureSource full(FullReader);
  EXPECT_EQ(full.Int63(), kMax63);
}

TEST(SecureSourceTest, SystemBytesVary) {
  SecureSource source;
  int64_t first = source.Int63();
  bool differs = false;
  // Fails only if five draws in a row are equal.
  for (int i = 0; i < 4 && !differs; ++i) differs = source.Int63() != first;
  EXPECT_TRUE(differs);

  // Starts as all zeros, so a call that reports success without writing anything is noticed below.
  std::vector<uint8_t> big(100000, 0);
  Error err = platform::SecureRandomBytes(big);
  ASSERT_FALSE(err) << err.message();
  EXPECT_NE(std::count(big.begin(), big.end(), uint8_t{0}), 100000);
  EXPECT_FALSE(platform::SecureRandomBytes({}));
}

TEST(SecureSourceDeathTest, FailureStopsTheProgram) {
  // This style runs each death statement in a freshly started copy of the test program, which does
  // not depend on the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SecureSource source(FailingReader);
        source.Int63();
      },
      testing::ExitedWithCode(1), "randomness failure: getrandom: boom");
  EXPECT_EXIT(
      {
        SecureSource source(FullReader);
        source.Seed(1);
      },
      testing::ExitedWithCode(1), "SecureSource is not seedable");
}

}  // namespace
}  // namespace qm::rand
