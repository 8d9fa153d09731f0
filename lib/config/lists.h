#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/platform/parts.h"
#include "lib/util/hash.h"

// Tidying the lists of a loaded document.
namespace qm::config {

// Puts the entry at order[i] at position i, for every i, moving each entry
// once along the cycles of the order (which it uses up), in place: a second
// array of records would be fresh memory, whose pages cost more to bring in
// than the moves.
template <class T>
void moveInto(std::vector<T>& list, std::vector<size_t>& order) {
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    T held = std::move(list[start]);
    size_t at = start;
    for (;;) {
      const size_t from = order[at];
      order[at] = at;
      if (from == start) {
        list[at] = std::move(held);
        break;
      }
      list[at] = std::move(list[from]);
      at = from;
    }
  }
}

// Sorts list by less, keeping entries that compare equal in their order.
// (The library's stable sort relies on a buffer helper that newer compilers
// flag as deprecated; sorting positions costs the same and warns nothing.)
template <class T, class Less>
void stableSort(std::vector<T>& list, Less less) {
  // Lists are mostly in order already (documents written by this program
  // are): a stable sort leaves a list with no entry less than the one
  // before it as it is, so the copy of every record is spared.
  if (std::is_sorted(list.begin(), list.end(), less)) return;
  // Short lists (the devices of a folder) sort in place by insertion, which
  // is stable as it moves an entry only past entries greater than it, and
  // spares the two allocations of the position sort.
  if (list.size() <= 8) {
    for (size_t i = 1; i < list.size(); ++i) {
      if (!less(list[i], list[i - 1])) continue;
      T entry = std::move(list[i]);
      size_t j = i;
      for (; j > 0 && less(entry, list[j - 1]); --j) list[j] = std::move(list[j - 1]);
      list[j] = std::move(entry);
    }
    return;
  }
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (less(list[a], list[b])) return true;
    if (less(list[b], list[a])) return false;
    return a < b;
  });
  moveInto(list, order);
}

// Sorts list by the key of each entry (a small value, compared with <),
// keeping entries with equal keys in their order. The keys are sorted apart
// from the records, so the sort reads a compact array instead of records
// spread over memory, and each record moves once.
template <class T, class Key>
void stableSortByKey(std::vector<T>& list, Key key) {
  if (std::is_sorted(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return key(a) < key(b); })) {
    return;
  }
  using K = decltype(key(list.front()));
  std::vector<std::pair<K, size_t>> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(key(list[i]), i);
  std::sort(keys.begin(), keys.end());  // by key, then by position: stable
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
  moveInto(list, order);
}

// Applies f to every entry of list, in parts side by side when the list is
// long (one per processor, up to four, of at least kCleanPart entries
// each). f may change only its entry.
template <class T, class F>
void forEachInParts(std::vector<T>& list, F f) {
  const size_t parts = platform::PartsFor(list.size(), platform::kCleanPart);
  auto part = [&](size_t k) {
    auto [first, end] = platform::PartOf(list.size(), parts, k);
    for (size_t i = first; i < end; ++i) f(list[i]);
  };
  platform::InParts(parts, part);
}

// Trims the ASCII spaces around every element of list (in place) and returns
// the elements in order of first occurrence without repeats.
inline std::vector<std::string> uniqueTrimmedStrings(std::vector<std::string>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  std::unordered_set<std::string_view, TextHash> seen;
  seen.reserve(list.size());
  for (std::string& s : list) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
      s.clear();
    } else {
      s.erase(s.find_last_not_of(' ') + 1);
      s.erase(0, b);
    }
  }
  for (const std::string& s : list) {
    if (seen.insert(s).second) out.push_back(s);
  }
  return out;
}

}  // namespace qm::config
