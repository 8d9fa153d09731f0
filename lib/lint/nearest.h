#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qm::lint {

// The edit distance between a and b (insertions, deletions and
// substitutions of one byte each), letters compared without regard to case:
// a name typed in the wrong case is one of the mistakes to catch.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to name, when it is near enough to be what was
// meant: at most two edits, or a quarter of the name's length for longer
// names. Empty when none is, or name is one of them as it stands (a name
// in another case is near: XML names are matched case by case). The first of equally
// near ones wins.
std::string_view Nearest(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace qm::lint
