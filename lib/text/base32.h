#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/error.h"

// Base 32 with the RFC 4648 standard alphabet (A-Z, 2-7) and "=" padding.
namespace qm::text {

inline constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Padded text length for n bytes: 8 characters per started group of 5 bytes.
constexpr size_t Base32EncodedLen(size_t n) {
  return (n + 4) / 5 * 8;
}

// The most bytes a padded text of n characters can decode to.
constexpr size_t Base32DecodedMaxLen(size_t n) {
  return n / 8 * 5;
}

// Appends the padded encoding of data.
void AppendBase32(std::string& out, std::span<const uint8_t> data);
std::string Base32Encode(std::span<const uint8_t> data);

// Decodes padded text into out, which must hold Base32DecodedMaxLen(text.size())
// bytes, and returns the number of bytes written. Every character must be in
// the alphabet except for the padding that closes the last group of 8; the
// padding must be 6, 4, 3 or 1 "=" (the lengths an encoder produces). Unused
// low bits of the last letter are ignored. The one error text is
//   illegal base32 data at input byte N
// with N the 0-based position where the fault is found: the stray character,
// the "=" that starts a padding of impossible length, the start of a last
// group that ends without its padding, or the text's length when the padding
// is too short. On error the contents of out are unspecified.
Result<size_t> Base32Decode(std::string_view text, std::span<uint8_t> out);
Result<std::vector<uint8_t>> Base32Decode(std::string_view text);

}  // namespace qm::text
