#include "lib/util/flat_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qm {
namespace {

// Every key lands on the same slot: probing must wrap around the table's end
// and still tell keys apart.
struct SameHash {
  size_t operator()(int) const { return 7; }
};

// Inserting and asking agree with a node-based set, through every growth of
// the table from empty and from a size given up front.
template <class Hash>
void AgreesWithUnorderedSet(size_t expected, int range, int steps) {
  FlatSet<int, Hash> flat(expected);
  std::unordered_set<int> node;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(-range, range);
  for (int i = 0; i < steps; ++i) {
    int key = pick(rng);
    ASSERT_EQ(flat.contains(key), node.contains(key)) << key;
    ASSERT_EQ(flat.insert(key), node.insert(key).second) << key;
    ASSERT_EQ(flat.size(), node.size());
  }
  for (int key = -range - 2; key <= range + 2; ++key) {
    ASSERT_EQ(flat.contains(key), node.contains(key)) << key;
  }
}

TEST(FlatSet, AgreesWithUnorderedSet) {
  AgreesWithUnorderedSet<std::hash<int>>(0, 5000, 20000);
  AgreesWithUnorderedSet<std::hash<int>>(3000, 5000, 20000);
  AgreesWithUnorderedSet<SameHash>(0, 100, 1000);
}

TEST(FlatSet, EmptyHoldsNothing) {
  FlatSet<std::string_view> set;
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(""));
  EXPECT_TRUE(set.insert(""));  // the empty key is a key like any other
  EXPECT_FALSE(set.insert(""));
  EXPECT_TRUE(set.contains(""));
  EXPECT_FALSE(set.contains("a"));
}

}  // namespace
}  // namespace qm
