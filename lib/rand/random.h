#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/rand/securesource.h"

// Random strings for secrets such as API keys.
namespace qm::rand {

// The characters of random strings: digits and letters without those that
// are easily confused when read (0, 1, 8, l, B, I, O).
inline constexpr std::string_view kAlphabet =
    "2345679abcdefghijkmnopqrstuvwxyzACDEFGHJKLMNPQRSTUVWXYZ";

// Builds the process-wide generator on a secure source. Called once at start;
// String builds it on first use if this was not called.
void Init();

// n characters, each chosen uniformly from kAlphabet by the process-wide
// generator. Safe to call from several threads.
std::string String(size_t n);

// The same, drawing from the given source.
std::string String(Source& source, size_t n);

// A uniformly distributed integer from 0 to n - 1 (n must be positive; 0 is
// returned otherwise). Draws that fall into the incomplete last block of n
// values are rejected and drawn again, so no result is favoured.
int64_t Int63n(Source& source, int64_t n);

}  // namespace qm::rand
