#pragma once

#include <cstddef>
#include <string_view>

namespace qm {

// UTF-8 decoding, below the text layer so that the platform layer has it too.
inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;  // kRuneError for an invalid sequence
  size_t size;    // bytes consumed: 1 for an invalid byte, 0 at the end of s
};

// Decodes the UTF-8 sequence that starts at s[pos]. An invalid or truncated
// sequence, an overlong form or a surrogate gives {kRuneError, 1}; a sequence
// of more than one byte that decodes has size 2 to 4, so after a byte of 0x80
// or above, size 1 alone tells an invalid sequence from a written U+FFFD.
//
// The text readers and the Windows console writer both decode with it, so a
// console shows an invalid byte as the XML writer replaces it: one U+FFFD for
// each byte that begins no valid sequence. Defined inline because the XML
// reader calls it for every non-ASCII character of documents of a hundred
// megabytes: compiled into its name scanning, each sequence length is checked
// by its own few comparisons.
inline DecodedRune DecodeRune(std::string_view s, size_t pos) {
  const size_t n = s.size();
  if (pos >= n) return {kRuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  // The byte at pos + i, or 0 (never a continuation byte) past the end.
  auto at = [&](size_t i) -> unsigned char {
    return pos + i < n ? static_cast<unsigned char>(s[pos + i]) : 0;
  };
  if (b0 < 0xC2) return {kRuneError, 1};  // a continuation byte, or an overlong lead
  const unsigned char b1 = at(1);
  if (!continues(b1)) return {kRuneError, 1};
  if (b0 < 0xE0) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 2};
  const unsigned char b2 = at(2);
  if (!continues(b2)) return {kRuneError, 1};
  if (b0 < 0xF0) {
    if (b0 == 0xE0 && b1 < 0xA0) return {kRuneError, 1};  // overlong
    if (b0 == 0xED && b1 > 0x9F) return {kRuneError, 1};  // surrogate
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)), 3};
  }
  const unsigned char b3 = at(3);
  if (b0 > 0xF4 || !continues(b3)) return {kRuneError, 1};
  if (b0 == 0xF0 && b1 < 0x90) return {kRuneError, 1};  // overlong
  if (b0 == 0xF4 && b1 > 0x8F) return {kRuneError, 1};  // beyond kMaxRune
  return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) |
                                (b3 & 0x3F)),
          4};
}

}  // namespace qm
