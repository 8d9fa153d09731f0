#include "lib/schema/xml_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/platform/parts.h"
#include "lib/text/strconv.h"
#include "lib/text/unicode.h"
#include "lib/text/xml_chars.h"

namespace qm::schema {

using std::string_view_literals::operator""sv;

namespace {

// Replacement texts for the ASCII bytes that are escaped; every other byte
// below 0x20 is not an XML character and becomes U+FFFD.
constexpr std::array<std::string_view, 128> MakeEscapes() {
  std::array<std::string_view, 128> t{};
  for (size_t c = 0; c < 0x20; ++c) t[c] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['\t'] = "&#x9;";
  t['\n'] = "&#xA;";
  t['\r'] = "&#xD;";
  return t;
}
constexpr std::array<std::string_view, 128> kEscapes = MakeEscapes();

constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = c >= 0x80 || !kEscapes[c].empty();
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// A line feed and the indentation of up to kIndentLevels levels, four spaces
// each: the start of every line but the first is a prefix of it.
constexpr std::string_view kIndent =
    "\n                                                                ";
constexpr size_t kIndentLevels = (kIndent.size() - 1) / 4;

#if defined(__SSE2__)
// Bit k is set when byte at[k] is special (kSpecial), for k in 0..15. One
// signed comparison finds both the control bytes (below 0x20) and the bytes
// from 0x80 up (negative as signed); the five escaped ASCII characters are
// compared one by one.
unsigned SpecialMask16(const char* at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i m = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// The number of bytes at the start of s that are written as they are: the
// length of s, or the offset of its first special byte (escaped, replaced or
// the start of a multi-byte sequence).
size_t PlainPrefix(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    if (unsigned m = SpecialMask16(p + i)) return i + static_cast<size_t>(std::countr_zero(m));
  }
  if (i < n && n >= 16) {
    // The tail is looked at in the last sixteen bytes of s, so nothing is
    // read past its end. Their first 16 - (n - i) bytes were found plain
    // above; their bits are shifted out, which leaves bit k for byte i + k.
    unsigned m = SpecialMask16(p + n - 16) >> (16 - (n - i));
    return m != 0 ? i + static_cast<size_t>(std::countr_zero(m)) : n;
  }
#endif
  while (i < n && !kSpecial[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

// PlainPrefix of the n bytes at p, for bytes that may be read past their
// end in whole blocks of sixteen: up to fifteen more bytes after p + n are
// read, and what they hold does not matter.
size_t PlainPrefixPadded(const char* p, size_t n) {
#if defined(__SSE2__)
  for (size_t i = 0; i < n; i += 16) {
    unsigned m = SpecialMask16(p + i);
    if (n - i < 16) m &= (1u << (n - i)) - 1;  // drop the bits of the bytes past the end
    if (m != 0) return i + static_cast<size_t>(std::countr_zero(m));
  }
  return n;
#else
  return PlainPrefix(std::string_view(p, n));
#endif
}

}  // namespace

bool IsEmptyValue(const Type* type, const void* value) {
  switch (type->kind) {
    case Kind::kString:
      return static_cast<const std::string*>(value)->empty();
    case Kind::kInt:
      return *static_cast<const int64_t*>(value) == 0;
    case Kind::kFloat:
      return *static_cast<const double*>(value) == 0;
    case Kind::kBool:
      return !*static_cast<const bool*>(value);
    case Kind::kText:
      return type->text->is_zero(value);
    case Kind::kList:
      return type->list->size(value) == 0;
    case Kind::kStringMap:
      return static_cast<const StringMap*>(value)->entries.empty();
    case Kind::kRecord:
    case Kind::kXmlName:
      return false;
  }
  return false;
}

void XmlEncoder::RawSlow(std::string_view s) {
  Flush();
  if (s.size() > kBufferSize) {
    if (!error_) error_ = writer_.Write(s);
    return;
  }
  std::memcpy(buf_.data(), s.data(), s.size());
  used_ = s.size();
}

void XmlEncoder::Escaped(std::string_view s) {
  // Most texts need no escaping at all. They are copied into the buffer
  // first and looked at there, where the slack past kBufferSize lets the
  // search read whole blocks past their end; when a special byte turns up,
  // the copy is cut back to the bytes before it, and the rest is escaped
  // piece by piece (EscapedRest).
  if (s.size() <= kBufferSize - used_) {
    char* at = buf_.data() + used_;
    CopyBytes(at, s.data(), s.size());
    const size_t plain = PlainPrefixPadded(at, s.size());
    used_ += plain;
    if (plain == s.size()) return;
    s.remove_prefix(plain);
  }
  EscapedRest(s);
}

void XmlEncoder::EscapedRest(std::string_view s) {
  size_t run = 0;  // start of the pending run of bytes written as they are
  size_t i = 0;
  for (;;) {
    i += PlainPrefix(s.substr(i));
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Valid characters stay in the run; anything else ends it.
      text::DecodedRune d = text::DecodeRune(s, i);
      bool ok = !(d.rune == text::kRuneError && d.size == 1) && text::xml::IsXmlChar(d.rune);
      if (ok) {
        i += d.size;
        continue;
      }
      Raw(s.substr(run, i - run));
      Raw("\xEF\xBF\xBD");
      i += d.size;
      run = i;
      continue;
    }
    Raw(s.substr(run, i - run));
    Raw(kEscapes[c]);
    ++i;
    run = i;
  }
  Raw(s.substr(run));
}

void XmlEncoder::NewLine() {
  // A line feed and the indentation of the usual levels in one piece; deeper
  // levels add the rest four spaces at a time.
  const size_t direct = level_ < kIndentLevels ? level_ : kIndentLevels;
  Raw(kIndent.substr(0, 1 + 4 * direct));
  for (size_t i = direct; i < level_; ++i) Raw("    ");
}

// The line feed and indentation before a tag is one piece of kIndent when
// the level is not deeper than it reaches, so that a whole tag goes into the
// buffer after one check for room (Put); deeper levels go through NewLine.
std::string_view XmlEncoder::LineStart() {
  if (level_ <= kIndentLevels) return kIndent.substr(0, 1 + 4 * level_);
  NewLine();
  return {};
}

void XmlEncoder::StartTag(std::string_view name, bool close) {
  std::string_view line;  // none before the root
  if (first_) {
    first_ = false;
  } else {
    line = LineStart();
  }
  if (close) {
    Put(line, "<"sv, name, ">"sv);
  } else {
    Put(line, "<"sv, name);
  }
}

void XmlEncoder::EndTag(std::string_view name, bool had_children) {
  Put(had_children ? LineStart() : std::string_view(), "</"sv, name, ">"sv);
}

void XmlEncoder::Scalar(const Type* type, const void* value) {
  switch (type->kind) {
    case Kind::kString:
      Escaped(*static_cast<const std::string*>(value));
      return;
    case Kind::kInt: {
      // Formatted in place, as text::AppendInt formats it (std::to_chars).
      constexpr size_t kMaxDigits = 20;  // "-9223372036854775808"
      if (kBufferSize - used_ < kMaxDigits) Flush();
      char* at = buf_.data() + used_;
      char* end = std::to_chars(at, at + kMaxDigits, *static_cast<const int64_t*>(value)).ptr;
      used_ += static_cast<size_t>(end - at);
      return;
    }
    case Kind::kFloat:
      scratch_.clear();
      text::AppendFloat(scratch_, *static_cast<const double*>(value));
      Raw(scratch_);
      return;
    case Kind::kBool:
      // Two calls, so that each copies a piece of known length.
      if (*static_cast<const bool*>(value)) {
        Raw("true");
      } else {
        Raw("false");
      }
      return;
    case Kind::kText:
      scratch_.clear();
      type->text->marshal(value, scratch_);
      Escaped(scratch_);
      return;
    case Kind::kRecord:
    case Kind::kList:
    case Kind::kStringMap:
    case Kind::kXmlName:
      return;
  }
}

void XmlEncoder::EncodeElement(const Type* type, const void* value, std::string_view name) {
  if (type->xml != nullptr) {
    type->xml->marshal(*this, name, value);
    return;
  }
  if (type->kind == Kind::kRecord) {
    EncodeRecord(*type->record, value, name);
    return;
  }
  StartTag(name, true);
  Scalar(type, value);
  EndTag(name, false);
}

void XmlEncoder::EncodeRecord(const Record& record, const void* value, std::string_view name) {
  StartTag(name, false);
  for (const Field& f : record.fields) {
    if (f.xml_form != XmlForm::kAttr) continue;
    const void* v = f.In(value);
    if (f.omit_empty && IsEmptyValue(f.type, v)) continue;
    Put(" "sv, f.xml_name, "=\""sv);
    Scalar(f.type, v);
    Raw("\"");
  }
  Raw(">");

  bool children = false;
  ++level_;
  for (const Field& f : record.fields) {
    if (f.xml_form == XmlForm::kCharData) {
      Scalar(f.type, f.In(value));
      continue;
    }
    if (f.xml_form != XmlForm::kElem) continue;
    const void* v = f.In(value);
    if (f.omit_empty && IsEmptyValue(f.type, v)) continue;
    if (f.type->kind == Kind::kList) {
      const ListOps& ops = *f.type->list;
      EncodeList(ops, v, f.xml_name);
      children = children || ops.size(v) > 0;
      continue;
    }
    EncodeElement(f.type, v, f.xml_name);
    children = true;
  }
  --level_;
  EndTag(name, children);
}

void XmlEncoder::EncodeEntries(const ListOps& ops, const void* list, std::string_view name,
                               size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) EncodeElement(ops.elem, ops.at(list, i), name);
}

void XmlEncoder::EncodeList(const ListOps& ops, const void* list, std::string_view name) {
  // Entries per block, and the rounds of blocks (one block for each
  // encoder) the helpers may be ahead of what was written.
  constexpr size_t kBlock = platform::kEncodeBlock;
  constexpr size_t kAhead = platform::kEncodeRoundsAhead;
  const size_t n = ops.size(list);
  const size_t blocks = (n + kBlock - 1) / kBlock;
  const size_t encoders =
      split_ && blocks >= platform::kEncodeBlocksMinimum ? platform::PartsFor(blocks, 2) : 1;
  if (encoders < 2) {
    EncodeEntries(ops, list, name, 0, n);
    return;
  }
  // An entry's text depends only on the entry and the level, so helpers at
  // this level write blocks into memory while this encoder writes its own:
  // block b is encoded by encoder b % encoders (this one is encoder 0), and
  // each block goes out after the block before it, so the output has the
  // same bytes in the same order.
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::string> done(blocks);   // the helpers' blocks, once encoded
  std::vector<bool> ready(blocks, false);  // under mu
  size_t written = 0;                      // blocks written out, under mu
  const size_t level = level_;             // (this encoder's goes up and down meanwhile)
  auto helper = [&](size_t first) {
    StringWriter into;
    XmlEncoder encoder(into);
    encoder.level_ = level;
    encoder.first_ = false;
    encoder.split_ = false;  // no helpers of helpers
    for (size_t b = first; b < blocks; b += encoders) {
      {
        std::unique_lock<std::mutex> lock(mu);
        changed.wait(lock, [&] { return b < written + encoders * kAhead; });
      }
      encoder.EncodeEntries(ops, list, name, b * kBlock, std::min(n, (b + 1) * kBlock));
      (void)encoder.Flush();  // into memory: cannot fail
      std::lock_guard<std::mutex> lock(mu);
      done[b] = std::move(into.out);
      into.out.clear();
      ready[b] = true;
      changed.notify_all();
    }
  };
  // Helpers in order; where no worker is free for one, this encoder takes
  // its blocks and those of the helpers after it.
  std::vector<platform::Background> others(encoders - 1);
  size_t started = 1;
  while (started < encoders && others[started - 1].Start([&helper, started] { helper(started); })) {
    ++started;
  }
  for (size_t b = 0; b < blocks; ++b) {
    if (b % encoders == 0 || b % encoders >= started) {
      EncodeEntries(ops, list, name, b * kBlock, std::min(n, (b + 1) * kBlock));
    } else {
      std::string block;
      {
        std::unique_lock<std::mutex> lock(mu);
        changed.wait(lock, [&] { return ready[b]; });
        block = std::move(done[b]);
      }
      Raw(block);
    }
    std::lock_guard<std::mutex> lock(mu);
    written = b + 1;
    changed.notify_all();
  }
  for (platform::Background& other : others) other.Wait();
}

Error XmlEncoder::Flush() {
  if (used_ > 0 && !error_) error_ = writer_.Write(std::string_view(buf_.data(), used_));
  used_ = 0;
  return error_;
}

Error WriteXmlDocument(Writer& writer, const Type* type, const void* value) {
  std::string_view root = type->record->name;
  for (const Field& f : type->record->fields) {
    if (f.xml_form == XmlForm::kRoot) root = f.xml_name;
  }
  XmlEncoder encoder(writer);
  encoder.EncodeElement(type, value, root);
  if (Error err = encoder.Flush()) return err;
  return writer.Write("\n");
}

}  // namespace qm::schema
