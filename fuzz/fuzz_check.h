#pragma once

// What the fuzz targets share: a property that fails stops the run with a
// message, which the fuzzing engine records together with the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace qm::fuzz {

[[noreturn]] inline void Fail(std::string_view what, std::string_view a = {},
                              std::string_view b = {}) {
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!a.empty()) std::fprintf(stderr, "--- first\n%.*s\n", static_cast<int>(a.size()), a.data());
  if (!b.empty()) std::fprintf(stderr, "--- second\n%.*s\n", static_cast<int>(b.size()), b.data());
  std::abort();
}

inline void Check(bool ok, std::string_view what, std::string_view a = {},
                  std::string_view b = {}) {
  if (!ok) Fail(what, a, b);
}

// Where readers ahead start in a target that reads with them: one of the
// candidate offsets (ascending), picked by the input's last byte, and when
// the byte before the last picks a later one, that one too; none without
// candidates. So the engine steers the points through the input itself.
template <class Offset>
std::vector<Offset> PickPoints(const std::vector<Offset>& candidates, std::string_view input) {
  if (candidates.empty()) return {};
  auto pick = [&](char c) { return candidates[static_cast<unsigned char>(c) % candidates.size()]; };
  std::vector<Offset> points = {pick(input.back())};
  if (input.size() >= 2 && pick(input[input.size() - 2]) > points[0]) {
    points.push_back(pick(input[input.size() - 2]));
  }
  return points;
}

// A head of the input for the checks of a text's head: as long as a byte in
// the middle of the input says, so the engine steers it through the input.
inline std::string_view HeadOf(std::string_view input) {
  if (input.empty()) return input;
  const size_t n = input.size() * static_cast<unsigned char>(input[input.size() / 2]) / 256;
  return input.substr(0, n);
}

}  // namespace qm::fuzz
