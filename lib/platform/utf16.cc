#include "lib/platform/utf16.h"

#include "lib/util/utf8.h"

namespace qm::platform {
namespace {

void AppendUnit(std::u16string& out, char32_t r) {
  if (r < 0x10000) {
    out.push_back(static_cast<char16_t>(r));
  } else {
    r -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
  }
}

void AppendAll(std::string_view s, std::u16string& out) {
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    AppendUnit(out, d.rune);
    i += d.size;
  }
}

// The length of a sequence that starts with the byte lead, or 0 for a byte
// that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second bytes that may follow lead in a valid sequence: besides the
// continuation range, these leads exclude overlong forms, surrogates and
// values beyond U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

// How many bytes at the end of s are the start of a valid sequence that s
// ends before its end: what the next piece may complete. A start that can
// no longer become valid is not held: it decodes to U+FFFD whatever follows.
size_t IncompleteTail(std::string_view s) {
  const size_t n = s.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto lead = static_cast<unsigned char>(s[n - back]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t len = SequenceLength(lead);
    if (len <= back) return 0;  // complete (or no sequence): nothing to hold
    if (back >= 2 && !SecondByteFits(lead, static_cast<unsigned char>(s[n - back + 1]))) return 0;
    return back;  // the bytes after the second are continuation bytes, as seen above
  }
  return 0;
}

}  // namespace

void Utf8ToUtf16::Convert(std::string_view data, std::u16string& out) {
  if (data.empty()) return;
  std::string joined;
  if (held_size_ > 0) {
    joined.assign(held_, held_size_);
    joined.append(data);
    data = joined;
    held_size_ = 0;
  }
  const size_t tail = IncompleteTail(data);
  AppendAll(data.substr(0, data.size() - tail), out);
  for (size_t i = 0; i < tail; ++i) held_[i] = data[data.size() - tail + i];
  held_size_ = tail;
}

void Utf8ToUtf16::Finish(std::u16string& out) {
  AppendAll(std::string_view(held_, held_size_), out);
  held_size_ = 0;
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    DecodedRune d = DecodeRune(utf8, i);
    units += d.rune < 0x10000 ? 1 : 2;
    i += d.size;
  }
  return units;
}

}  // namespace qm::platform
