#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qm::text {

// Whether two short texts are the same, byte for byte, as the readers ask for
// every name and key of a document against a field table. Up to 16 bytes they
// are compared as two pieces of 4 or 8 bytes, one from the front and one from
// the back, which between them cover every byte (they overlap when the length
// is not twice the piece), and no read leaves either text. That saves a call
// to memcmp for every name.
inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  auto piece = [](std::string_view s, size_t i, auto v) {
    std::memcpy(&v, s.data() + i, sizeof v);
    return v;
  };
  if (n >= 8 && n <= 16) {
    return piece(a, 0, uint64_t{}) == piece(b, 0, uint64_t{}) &&
           piece(a, n - 8, uint64_t{}) == piece(b, n - 8, uint64_t{});
  }
  if (n >= 4 && n < 8) {
    return piece(a, 0, uint32_t{}) == piece(b, 0, uint32_t{}) &&
           piece(a, n - 4, uint32_t{}) == piece(b, n - 4, uint32_t{});
  }
  return a == b;
}

}  // namespace qm::text
