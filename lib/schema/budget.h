#pragma once

#include <cstddef>
#include <string>

#include "lib/util/error.h"

namespace qm::schema {

// Bounds the memory that list entries may take while a document is read. A
// record takes hundreds of bytes, while its element may be written in a
// dozen, so a document made of nothing but empty elements could otherwise
// ask for many times its size and exhaust memory. Real documents use a
// fraction of the bound: it allows 64 MiB plus 16 bytes per input byte (a document of the
// shortest folder elements that still name an ID and a path needs about 14).
class EntryBudget {
 public:
  explicit EntryBudget(size_t input_size) : left_((64u << 20) + 16 * input_size), limit_(left_) {}

  // Takes bytes for one more entry, or says the document is too large.
  Error Take(size_t bytes) {
    if (bytes <= left_) {
      left_ -= bytes;
      return {};
    }
    return Error("document too large: its entries would take more than " +
                 std::to_string(limit_ >> 20) + " MiB of memory");
  }

 private:
  size_t left_;
  size_t limit_;
};

}  // namespace qm::schema
