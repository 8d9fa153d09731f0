#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/util/utf8.h"

// Unicode facts the tool needs, from tables generated at build time out of the
// Unicode Character Database, so that the Linux and the Windows program agree.
namespace qm::text {

// The decoding of one sequence is shared with the layers below (lib/util/utf8.h).
using ::qm::DecodedRune;
using ::qm::DecodeRune;
using ::qm::kMaxRune;
using ::qm::kRuneError;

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
