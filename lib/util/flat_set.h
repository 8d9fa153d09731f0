#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// A set of small keys that are cheap to copy, held in one array: open
// addressing with linear probing, kept at most half full, and nothing is
// ever removed. Loading a large document checks tens of thousands of
// identifiers for duplicates and membership; a node-based set spends an
// allocation on every key and follows a pointer on every lookup, this one
// does neither.
template <class Key, class Hash = std::hash<Key>>
class FlatSet {
 public:
  // Room for expected keys without growing.
  explicit FlatSet(size_t expected = 0) {
    if (expected > 0) Rebuild(CapacityFor(expected));
  }

  // Adds key; false when it was in the set already.
  bool insert(const Key& key) {
    if ((size_ + 1) * 2 > slots_.size()) Rebuild(CapacityFor(size_ + 1));
    Slot& slot = slots_[SlotOf(key)];
    if (slot.used) return false;
    slot = {key, true};
    ++size_;
    return true;
  }

  bool contains(const Key& key) const { return size_ > 0 && slots_[SlotOf(key)].used; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Slot {
    Key key{};
    bool used = false;
  };

  // A power of two at least twice n, and at least 16.
  static size_t CapacityFor(size_t n) {
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    return capacity;
  }

  // The slot that holds key, or the free one where it goes. The hash is
  // spread by a multiplication and its top bits taken, so that a hash whose
  // low bits are poor (an integer's own value) still spreads over the table.
  size_t SlotOf(const Key& key) const {
    const size_t mask = slots_.size() - 1;
    const int bits = std::countr_zero(slots_.size());  // the size is a power of two
    size_t i = static_cast<size_t>((static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15u) >>
                                   (64 - bits));
    while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
    return i;
  }

  void Rebuild(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    for (const Slot& slot : old) {
      if (slot.used) slots_[SlotOf(slot.key)] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, or none
  size_t size_ = 0;
};

}  // namespace qm
