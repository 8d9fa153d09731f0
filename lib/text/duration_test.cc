/*
 * Checks DurationString against exact expected texts, first from a table of raw nanosecond counts
 * and then through values given in coarser chrono units. The table covers the changes of unit, the
 * trimming of trailing zeros in the fraction, the sign and both ends of int64_t.
 */
#include "lib/text/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qm::text {
namespace {

TEST(DurationString, Forms) {
  struct Case {
    int64_t ns;
    const char* want;
  };
  // The minimum has no positive int64_t counterpart: its magnitude is one above the maximum, so
  // the last two texts differ in their final digit, 8 against 7.
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {1001, "1.001\u00b5s"},
      {999999, "999.999\u00b5s"},
      {1000000, "1ms"},
      {100000000, "100ms"},
      {1500000, "1.5ms"},
      {1000001, "1.000001ms"},
      {1000000000, "1s"},
      {1500000000, "1.5s"},
      {1000000001, "1.000000001s"},
      {5000000000, "5s"},
      {59999999999, "59.999999999s"},
      {60000000000, "1m0s"},
      {90000000000, "1m30s"},
      {3600000000000, "1h0m0s"},
      {3601000000000, "1h0m1s"},
      {3660500000000, "1h1m0.5s"},
      {10000000000000, "2h46m40s"},
      {-1, "-1ns"},
      {-1500, "-1.5\u00b5s"},
      {-1500000000, "-1.5s"},
      {-60000000000, "-1m0s"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DurationString(std::chrono::nanoseconds(c.ns)), c.want) << c.ns;
  }
}

// Coarser units convert implicitly to nanoseconds without loss.
TEST(DurationString, ChronoUnits) {
  EXPECT_EQ(DurationString(std::chrono::milliseconds(250)), "250ms");
  EXPECT_EQ(DurationString(std::chrono::seconds(5)), "5s");
  EXPECT_EQ(DurationString(std::chrono::hours(25)), "25h0m0s");
}

}  // namespace
}  // namespace qm::text
