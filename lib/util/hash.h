#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

// Hashing for sets that a document fills (identifiers, folder IDs, paths).
// A document is outside input: with a fixed or partial hash its author could
// pick keys that all land on one slot and turn every insertion into a walk
// of all the keys before it. So the keys are hashed whole with SipHash-1-3
// under a key that each process draws at random when it first hashes.

using HashKey = std::array<uint64_t, 2>;

// SipHash with `c` rounds per 8-byte word and `d` finishing rounds of the
// bytes [data, data + n) under key (SipHash-2-4 is the reference form).
uint64_t SipHash(const HashKey& key, int c, int d, const void* data, size_t n);

// SipHash-1-3 under this process's random key.
uint64_t HashBytes(const void* data, size_t n);

// For hashed sets and maps of texts.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    return static_cast<size_t>(HashBytes(s.data(), s.size()));
  }
};

}  // namespace qm
