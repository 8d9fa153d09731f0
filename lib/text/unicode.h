#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode facts the tool needs, from tables generated at build time out of the
// Unicode Character Database, so that the Linux and the Windows program agree.
namespace qm::text {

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
// Defined here because the XML reader calls it for every non-ASCII character
// of documents of a hundred megabytes: compiled into its name scanning, each
// sequence length is checked by its own few comparisons.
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

// Appends r in UTF-8; a surrogate or a value beyond kMaxRune appends U+FFFD.
void AppendRune(std::string& out, char32_t r);

bool ValidUTF8(std::string_view s);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);

// White space in the Unicode sense: \t \n \v \f \r, space, U+0085, U+00A0 and
// the space separators (category Z).
bool IsSpace(char32_t r);

// Simple (one-to-one) upper-case mapping.
char32_t ToUpper(char32_t r);

// Simple case folding (CaseFolding.txt, statuses C and S).
char32_t SimpleFold(char32_t r);

// Upper-cases every character by the simple mapping. Each byte that is not
// part of valid UTF-8 becomes U+FFFD, so lengths may change.
std::string ToUpper(std::string_view s);

// True when a and b are equal after simple case folding of every character.
// Invalid bytes compare as U+FFFD.
bool EqualFold(std::string_view a, std::string_view b);

// Removes Unicode white space (IsSpace) from both ends.
std::string_view TrimSpace(std::string_view s);

}  // namespace qm::text
