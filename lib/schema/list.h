#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qm::schema {

// An ordered list field of the document. Besides its entries it remembers
// whether it was ever assigned: a list the document never mentioned is
// absent, one it gave without entries (JSON []) is present and empty. Defaults
// are filled only into absent lists, so the two states must stay apart.
template <class T>
struct List {
  std::vector<T> items;
  bool present = false;

  List() = default;
  List(std::initializer_list<T> init) : items(init), present(true) {}
  explicit List(std::vector<T> v) : items(std::move(v)), present(true) {}

  bool absent() const { return !present; }
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

  T& emplace_back() {
    present = true;
    return items.emplace_back();
  }
  void push_back(T v) {
    present = true;
    items.push_back(std::move(v));
  }
  void assign(std::vector<T> v) {
    present = true;
    items = std::move(v);
  }
  void make_absent() {
    present = false;
    items.clear();
  }

  friend bool operator==(const List&, const List&) = default;
};

// A table from text keys to text values that may be absent. Entries are kept
// in ascending byte order of their keys, which is also the order in which they
// are written, so a printed document does not depend on how it was built.
struct StringMap {
  std::map<std::string, std::string> entries;
  bool present = false;

  friend bool operator==(const StringMap&, const StringMap&) = default;
};

// The name of an element as it was read: namespace prefix and local name.
struct XmlName {
  std::string space;
  std::string local;

  friend bool operator==(const XmlName&, const XmlName&) = default;
};

}  // namespace qm::schema
