/*
 * Encodes, validates, classifies, case-maps, compares and trims UTF-8 text, building on DecodeRune
 * from the header. Questions about one character take a short cut for ASCII; above it,
 * printability and case come from a binary search in the included range tables, while white space
 * is a list written out in code. The functions on whole strings step by the size DecodeRune
 * reports, which is at least 1 inside the text, so invalid bytes cannot stop them from advancing.
 */
#include "lib/text/unicode.h"

#include <cstdint>
#include <iterator>

#include "lib/text/ascii.h"

namespace qm::text {
namespace {

// Both bounds belong to the range. InRanges needs its array in ascending order and without
// overlaps.
struct CodeRange {
  char32_t lo;
  char32_t hi;
};

// Characters lo, lo + stride, ... up to hi map to themselves plus delta.
struct DeltaRange {
  char32_t lo;
  char32_t hi;
  // Used as a divisor, so never 0: 1 covers a solid run, 2 every other character, as where upper
  // and lower case alternate.
  uint32_t stride;
  // Signed, since mappings go both ways: U+00E9 to U+00C9 is -32.
  int32_t delta;
};

#include "lib/text/unicode_tables.inc"

// Binary search for the one range that could hold r, followed by a check of its lower bound. With
// ranges 20..7E and A1..AC, 0x90 lands on the second and is refused because A1 is above it.
bool InRanges(const CodeRange* begin, const CodeRange* end, char32_t r) {
  // First range whose upper bound is not below r.
  size_t count = static_cast<size_t>(end - begin);
  // Throughout, ranges before begin end below r, and those from begin + count on end at or above
  // it.
  while (count > 0) {
    size_t half = count / 2;
    if (begin[half].hi < r) {
      begin += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // begin equals end when r lies above the last range, so that test must come before the
  // dereference.
  return begin != end && begin->lo <= r;
}

// Finds a range as InRanges does; a character that no range covers is returned unchanged.
char32_t MapByRanges(const DeltaRange* begin, const DeltaRange* end, char32_t r) {
  size_t count = static_cast<size_t>(end - begin);
  while (count > 0) {
    size_t half = count / 2;
    if (begin[half].hi < r) {
      begin += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // r < lo is tested before the subtraction, which is unsigned and would wrap around.
  if (begin == end || r < begin->lo || (r - begin->lo) % begin->stride != 0) {
    return r;
  }
  return static_cast<char32_t>(static_cast<int32_t>(r) + begin->delta);
}

constexpr bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Decodes the character that ends just before s[end] (end > 0). An invalid
// last byte gives {kRuneError, 1}.
DecodedRune DecodeLastRune(std::string_view s, size_t end) {
  size_t start = end - 1;
  if (static_cast<unsigned char>(s[start]) < 0x80) {
    return {static_cast<char32_t>(static_cast<unsigned char>(s[start])), 1};
  }
  // A character is at most four bytes: look back over up to three
  // continuation bytes for its lead byte.
  size_t limit = end >= 4 ? end - 4 : 0;
  // With end = 10 the scan stops at 6 at the latest, which makes a sequence of four bytes.
  while (start > limit && IsContinuation(static_cast<unsigned char>(s[start]))) {
    --start;
  }
  DecodedRune d = DecodeRune(s, start);
  // The sequence found must stop exactly at end. For "x\xa0" the scan goes back to x, whose size 1
  // leaves the last byte uncovered, so that byte alone is reported as invalid.
  if (start + d.size != end) {
    return {kRuneError, 1};
  }
  return d;
}

}  // namespace

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
    return;
  }
  // Replaced before the length is chosen, so that U+FFFD takes the three-byte branch.
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
    r = kRuneError;
  }
  char buf[4];
  size_t n;
  if (r < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (r >> 6));
    buf[1] = static_cast<char>(0x80 | (r & 0x3F));
    n = 2;
  } else if (r < 0x10000) {
    // U+20AC is split into 2, 02 and 2C, giving E2 82 AC.
    buf[0] = static_cast<char>(0xE0 | (r >> 12));
    buf[1] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (r & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (r >> 18));
    buf[1] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (r & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    // A written U+FFFD decodes to the same rune but with size 3, and is valid.
    if (d.rune == kRuneError && d.size == 1) {
      return false;
    }
    i += d.size;
  }
  return true;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) {
    return r >= 0x20 && r < 0x7F;
  }
  return InRanges(std::begin(kPrintRanges), std::end(kPrintRanges), r);
}

bool IsSpace(char32_t r) {
  if (r <= 0xFF) {
    return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0;
  }
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

char32_t ToUpper(char32_t r) {
  if (r < 0x80) {
    return static_cast<unsigned char>(AsciiUpper(static_cast<char>(r)));
  }
  return MapByRanges(std::begin(kUpperRanges), std::end(kUpperRanges), r);
}

char32_t SimpleFold(char32_t r) {
  if (r < 0x80) {
    return static_cast<unsigned char>(AsciiLower(static_cast<char>(r)));
  }
  return MapByRanges(std::begin(kFoldRanges), std::end(kFoldRanges), r);
}

std::string ToUpper(std::string_view s) {
  std::string out;
  // Only a first guess: an invalid byte grows to three bytes, and U+017F shrinks from two to one.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII are copied with a byte-wise mapping.
    size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) {
      ++j;
    }
    for (; i < j; ++i) {
      out.push_back(AsciiUpper(s[i]));
    }
    // Without this, DecodeRune at the end of the text would return U+FFFD with size 0 and a stray
    // character would be appended.
    if (i == s.size()) {
      break;
    }
    DecodedRune d = DecodeRune(s, i);
    AppendRune(out, ToUpper(d.rune));
    i += d.size;
  }
  return out;
}

// Walks both texts with an index of their own, because characters that fold alike may differ in
// encoded length.
bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (AsciiLower(a[i]) != AsciiLower(b[j])) {
        return false;
      }
      ++i;
      ++j;
      continue;
    }
    // Different encodings can fold alike (U+212A KELVIN SIGN and "k"), so
    // compare characters, not bytes.
    DecodedRune ra = DecodeRune(a, i);
    DecodedRune rb = DecodeRune(b, j);
    if (ra.rune != rb.rune && SimpleFold(ra.rune) != SimpleFold(rb.rune)) {
      return false;
    }
    i += ra.size;
    j += rb.size;
  }
  // Both must be used up, otherwise "ab" would equal "abc".
  return i == a.size() && j == b.size();
}

// Returns a view into s without copying, so the result lives no longer than the text behind s.
std::string_view TrimSpace(std::string_view s) {
  // Most texts start and end with a printable ASCII byte, which no space is
  // and which does not end a longer sequence: nothing to trim.
  auto printable = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > ' ' && u < 0x80;
  };
  if (s.empty() || (printable(s.front()) && printable(s.back()))) return s;
  size_t start = 0;
  while (start < s.size()) {
    DecodedRune d = DecodeRune(s, start);
    // An invalid byte decodes as U+FFFD, which is not a space, so it ends the trimming and is
    // kept.
    if (!IsSpace(d.rune)) {
      break;
    }
    start += d.size;
  }
  size_t end = s.size();
  // Stopping at start gives an empty result for text that is all spaces, and keeps end above 0 as
  // DecodeLastRune requires.
  while (end > start) {
    DecodedRune d = DecodeLastRune(s, end);
    if (!IsSpace(d.rune)) {
      break;
    }
    end -= d.size;
  }
  return s.substr(start, end - start);
}

}  // namespace qm::text
