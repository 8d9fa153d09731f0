#pragma once

#include <cstddef>
#include <string>

#include "lib/util/error.h"

namespace qm::schema {

// Bounds the memory that reading and loading a document may take. A record
// takes hundreds of bytes, while its element may be written in a dozen, so a
// document made of nothing but empty elements could otherwise ask for many
// times its size and exhaust memory.
//
// The bound holds for the whole process: 64 MiB plus 56 bytes per input byte.
// Part of it is kept back for what the budget does not see: 32 MiB for the
// program and for the arrays that the allocator keeps once a list has outgrown
// them, and 10 bytes per input byte for the input itself, the texts that
// entries copy out of it and what loading builds beside the entries (sort
// orders, lookup tables, a filesystem for each folder: about 7 bytes per input
// byte for a document of the shortest folders with distinct IDs). The rest,
// 32 MiB plus 46 bytes per input byte, pays for the entries and for the
// reader's own arrays. A document of the shortest folder elements that still
// name an ID and a path needs 44 of these 46 bytes as JSON and 39 as XML;
// ordinary documents need one or two.
class EntryBudget {
 public:
  explicit EntryBudget(size_t input_size)
      : EntryBudget((64u << 20) + 56 * input_size, (32u << 20) + 10 * input_size) {}

  // A bound of limit bytes with nothing kept back, for tests.
  static EntryBudget Exactly(size_t limit) { return EntryBudget(limit, 0); }

  // Takes one more entry of a list or table. Every entry is paid twice: when
  // a list's array grows, its entries are moved into the new array while the
  // old one still holds them, and loading sorts lists into a second array.
  // The spare room of a grown array is not counted: its pages take memory
  // only once entries are written there, and those entries pay for it.
  Error TakeEntry(size_t bytes) { return Take(2 * bytes); }

  // Lends bytes of this budget to a reader on another thread, as a budget of
  // its own; they come back with GiveBack. False when fewer are left.
  bool Lend(size_t bytes, EntryBudget& loan) {
    if (bytes > left_) return false;
    left_ -= bytes;
    loan = EntryBudget(bytes, 0);
    loan.limit_ = limit_;
    return true;
  }
  void GiveBack(size_t bytes) { left_ += bytes; }
  size_t left() const { return left_; }

  // Takes bytes already counted elsewhere (by a reader that ran ahead).
  Error Take(size_t bytes) {
    if (bytes <= left_) {
      left_ -= bytes;
      return {};
    }
    return Error("document too large: its entries would take more than " +
                 std::to_string(limit_ >> 20) + " MiB of memory");
  }

  // Takes an array that the reader grows by itself, from old_bytes to
  // new_bytes: both are alive while the items move, then the old one is
  // given back. Such arrays are reused, so only their growth is paid.
  Error Grow(size_t old_bytes, size_t new_bytes) {
    if (Error err = Take(new_bytes)) return err;
    left_ += old_bytes;
    return {};
  }

 private:
  EntryBudget(size_t limit, size_t kept) : left_(limit - kept), limit_(limit) {}

  size_t left_;
  size_t limit_;
};

}  // namespace qm::schema
