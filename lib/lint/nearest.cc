/*
 * Finds which of a list of known names a mistyped one most likely stands for. Nearest measures the
 * candidates whose length allows a match with EditDistance and keeps the closest within a limit.
 * Neither function keeps state between calls.
 */
#include "lib/lint/nearest.h"

#include <algorithm>
#include <vector>

namespace qm::lint {

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table at a time.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which the loop has overwritten in row by then.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view Nearest(std::string_view name, std::span<const std::string_view> candidates) {
  // 11 bytes allow 2 edits, 12 allow 3.
  const size_t most = std::max<size_t>(2, name.size() / 4);
  std::string_view best;
  size_t best_distance = most + 1;
  for (std::string_view c : candidates) {
    if (c.empty()) continue;
    // Lengths far apart cannot be near.
    const size_t gap = c.size() > name.size() ? c.size() - name.size() : name.size() - c.size();
    // The distance is never below the gap, so no nearer candidate is lost.
    if (gap >= best_distance) continue;
    const size_t d = EditDistance(name, c);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best == name ? std::string_view() : best;
}

}  // namespace qm::lint
