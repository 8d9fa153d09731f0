#include "lib/text/same_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::text {
namespace {

// Every length around the 4- and 8-byte pieces, with one differing byte at
// each position: the two pieces must cover every byte between them.
TEST(SameBytesTest, FindsADifferenceAtEveryPositionOfEveryLength) {
  for (size_t n = 0; n <= 20; ++n) {
    std::string a(n, 'k');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i);
    EXPECT_TRUE(SameBytes(a, std::string(a))) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = '\0';
      EXPECT_FALSE(SameBytes(a, b)) << n << " " << i;
    }
    EXPECT_FALSE(SameBytes(a, a + "x")) << n;
  }
}

}  // namespace
}  // namespace qm::text
