/*
 * Checks how quota text becomes a processor count, and that a count set for tests replaces the
 * system's until 0 clears it.
 */
#include "lib/platform/processors.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(Processors, QuotasRoundUpToWholeProcessors) {
  struct Case {
    std::string_view cpu_max;
    unsigned want;
  };
  // "150000 100000" gives (150000 + 99999) / 100000 = 2. In "100000 100000 7" the period is all of
  // "100000 7", which does not parse whole, so 0.
  const Case cases[] = {
      {"max 100000\n", 0},
      {"100000 100000\n", 1},
      {"150000 100000\n", 2},
      {"50000 100000", 1},
      {"400000 100000\n", 4},
      {"1 100000\n", 1},
      {"-1 100000\n", 0},
      {"", 0},
      {"max", 0},
      {"100000 0\n", 0},
      {"abc 100000\n", 0},
      {"100000 100000 7\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorsOfCpuMax(c.cpu_max), c.want) << c.cpu_max;
  EXPECT_EQ(ProcessorsOfCfsQuota(-1, 100000), 0u);
  EXPECT_EQ(ProcessorsOfCfsQuota(250000, 100000), 3u);
}

TEST(Processors, AtLeastOneAndTheTestsCount) {
  const unsigned system = UsableProcessors();
  EXPECT_GE(system, 1u);
  SetUsableProcessorsForTesting(3);
  EXPECT_EQ(UsableProcessors(), ThreadsBuilt() ? 3u : 1u);
  SetUsableProcessorsForTesting(0);
  EXPECT_EQ(UsableProcessors(), system);
}

}  // namespace
}  // namespace qm::platform
