#pragma once

// The characters that XML 1.0 allows in a document: the reader rejects any
// other, and the writer replaces any other by U+FFFD, so both ask here.
namespace qm::text::xml {

// TAB, LF, CR, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
constexpr bool IsXmlChar(char32_t r) {
  if (r < 0x20) return r == '\t' || r == '\n' || r == '\r';
  if (r <= 0xD7FF) return true;
  if (r < 0xE000) return false;
  if (r <= 0xFFFD) return true;
  return r >= 0x10000 && r <= 0x10FFFF;
}

}  // namespace qm::text::xml
