#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "lib/schema/schema.h"
#include "lib/util/error.h"

// Filling records from the default texts of their field tables, and tidying
// string lists.
namespace qm::util {

// Overwrites every field of the record that has a default text with the value
// of that text: a type's own ParseDefault, the text itself, a decimal integer
// or float, or a boolean (true exactly for "true"). List fields are left to
// FillNilSlices. Nested records are not entered. A default text that does not
// convert is a defect of the field tables and stops the program; the tables'
// test checks every one of them.
void SetDefaults(const schema::Type* type, void* record);

template <class R>
void SetDefaults(R& record) {
  SetDefaults(schema::kTypeOf<R>, &record);
}

// Gives every absent list-of-text field that has a default text the pieces of
// that text split at "," and trimmed of white space (empty pieces are kept).
// Lists that are present, even empty, are left alone. Never fails.
Error FillNilSlices(const schema::Type* type, void* record);

template <class R>
Error FillNilSlices(R& record) {
  return FillNilSlices(schema::kTypeOf<R>, &record);
}

// Trims the ASCII spaces around every element of list (in place) and returns
// the elements in order of first occurrence without repeats.
std::vector<std::string> UniqueTrimmedStrings(std::vector<std::string>& list);

// Sorts list by less, keeping entries that compare equal in their order.
// (The library's stable sort relies on a buffer helper that newer compilers
// flag as deprecated; sorting positions costs the same and warns nothing.)
template <class T, class Less>
void StableSort(std::vector<T>& list, Less less) {
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (less(list[a], list[b])) return true;
    if (less(list[b], list[a])) return false;
    return a < b;
  });
  std::vector<T> sorted;
  sorted.reserve(list.size());
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list = std::move(sorted);
}

// Checks that every default text of the record's table, and of every record
// reachable from it, converts to its field's type. Returns the first defect.
Error CheckDefaults(const schema::Type* type);

}  // namespace qm::util
