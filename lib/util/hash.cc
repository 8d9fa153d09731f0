#include "lib/util/hash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

namespace qm {

namespace {

struct SipState {
  uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void Absorb(uint64_t m, int c) {
    v3 ^= m;
    for (int i = 0; i < c; ++i) Round();
    v0 ^= m;
  }
};

// Little-endian, whatever the machine's order.
uint64_t LoadLittle64(const unsigned char* p) {
  uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
  return m;
}

// Drawn from the system's random source once. Where the standard library
// has none to offer, the clock and the address space's layout stand in:
// weaker, but still not a key an author can know in advance.
HashKey DrawKey() {
  HashKey key{};
  try {
    std::random_device source;
    for (uint64_t& word : key) {
      word = (static_cast<uint64_t>(source()) << 32) | source();
    }
  } catch (...) {
    static const int anchor = 0;
    key[0] =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    key[1] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&anchor)) ^ 0x9E3779B97F4A7C15u;
  }
  return key;
}

}  // namespace

uint64_t SipHash(const HashKey& key, int c, int d, const void* data, size_t n) {
  SipState s{key[0] ^ 0x736f6d6570736575u, key[1] ^ 0x646f72616e646f6du,
             key[0] ^ 0x6c7967656e657261u, key[1] ^ 0x7465646279746573u};
  const auto* p = static_cast<const unsigned char*>(data);
  const size_t whole = n - n % 8;
  for (size_t i = 0; i < whole; i += 8) s.Absorb(LoadLittle64(p + i), c);
  unsigned char last[8] = {};
  if (n > whole) std::memcpy(last, p + whole, n - whole);
  last[7] = static_cast<unsigned char>(n);
  s.Absorb(LoadLittle64(last), c);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t HashBytes(const void* data, size_t n) {
  static const HashKey key = DrawKey();
  return SipHash(key, 1, 3, data, n);
}

}  // namespace qm
