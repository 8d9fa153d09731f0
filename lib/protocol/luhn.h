#pragma once

#include <string>
#include <string_view>

#include "lib/util/error.h"

// Check letters and grouping of the device identifier's text form.
namespace qm::protocol {

// An alphabet of check letters; a letter's value is its position in it.
struct LuhnAlphabet {
  std::string_view letters;

  // The check letter of group: every second letter (from the second on)
  // counts double, with the two base-n digits of a doubled value summed.
  // Error: Digit 'x' not valid in alphabet "..." for the first byte of group
  // that is not in the alphabet.
  Result<char> Generate(std::string_view group) const;
};

// The one alphabet in use, which is also the base-32 alphabet.
inline constexpr LuhnAlphabet kLuhnBase32{"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"};

// 52 letters to 56: each group of 13 followed by its check letter. Any other
// length fails with "unsupported string length".
Result<std::string> Luhnify(std::string_view s);

// 56 letters to 52: checks and removes the four check letters. Errors:
//   "<s>": unsupported string length N   (not 56 bytes)
//   Digit 'x' not valid in alphabet "..."
//   "<s>": check digit incorrect          (the first group that fails decides)
Result<std::string> Unluhnify(std::string_view s);

// Groups of 7 joined by "-".
std::string Chunkify(std::string_view s);

// Removes every "-" and every space (U+0020 only), in place.
void Unchunkify(std::string& s);

// Replaces the digits that users type for look-alike letters: 0 by O, 1 by I
// and 8 by B, in place. The base-32 alphabet has none of these digits.
void Untypeoify(std::string& s);

}  // namespace qm::protocol
