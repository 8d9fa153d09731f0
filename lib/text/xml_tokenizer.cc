#include "lib/text/xml_tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/text/ascii.h"
#include "lib/text/format.h"
#include "lib/text/position.h"
#include "lib/text/same_bytes.h"
#include "lib/text/unicode.h"
#include "lib/text/xml_chars.h"

namespace qm::text::xml {
namespace {

// Byte classes. The scanning loops test one table entry per byte and stop only
// at bytes that need a closer look, so runs of ordinary ASCII cost a load and a
// test each.
enum : uint8_t {
  kNameStart = 1 << 0,  // ASCII byte that may start a name
  kNameChar = 1 << 1,   // ASCII byte that may continue a name
  kSpace = 1 << 2,      // XML white space
  kTextStop = 1 << 3,   // ends a plain run of content: < & ] CR, controls, non-ASCII
  kAttrStop = 1 << 4,   // ends a plain run of an attribute value: < & ' " CR, controls, non-ASCII
  kCheck = 1 << 5,      // not plainly a valid character: controls but TAB LF CR, non-ASCII
  kNamePlain = 1 << 6,  // a name byte that is not a colon (colons split names)
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t v = 0;
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alpha || c == '_' || c == ':') v |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') v |= kNameChar;
    if ((v & kNameChar) && c != ':') v |= kNamePlain;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kSpace;
    bool check = c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
    if (check) v |= kCheck | kTextStop | kAttrStop;
    if (c == '<' || c == '&' || c == '\r') v |= kTextStop | kAttrStop;
    if (c == ']') v |= kTextStop;
    if (c == '"' || c == '\'') v |= kAttrStop;
    t[c] = v;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char c) {
  return kClass[static_cast<unsigned char>(c)];
}

// The scanning loops of names, text and attribute values, 16 bytes at a time
// where SSE2 is there (every x86-64), then byte by byte through the class
// table. Each SSE2 step computes, for 16 bytes, the same test as the table
// (the comparisons are signed, so bytes of 0x80 and above count as below
// 0x20 or fail the ranges, and so stop every loop, as kCheck does), and moves
// to the first byte that fails it. The loads stay inside [p, n).
#if defined(__SSE2__)
inline __m128i Bytes(__m128i b, char c) {
  return _mm_cmpeq_epi8(b, _mm_set1_epi8(c));
}

inline __m128i InRange(__m128i b, char lo, char hi) {
  return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(lo - 1))),
                       _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(hi + 1))));
}

// Controls other than TAB and LF (CR among them), and non-ASCII bytes.
inline __m128i Unplain(__m128i b) {
  __m128i low = _mm_cmplt_epi8(b, _mm_set1_epi8(0x20));
  return _mm_andnot_si128(_mm_or_si128(Bytes(b, '\t'), Bytes(b, '\n')), low);
}

// Moves p over the bytes for which stop gives no bit, 16 at a time.
template <class Stop>
inline size_t SkipBlocks(const char* in, size_t p, size_t n, Stop stop) {
  while (n - p >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop(b)));
    if (mask != 0) return p + static_cast<size_t>(std::countr_zero(mask));
    p += 16;
  }
  return p;
}
#endif

// Past the bytes of kTextStop's complement from p.
inline size_t SkipPlainText(const char* in, size_t p, size_t n) {
#if defined(__SSE2__)
  p = SkipBlocks(in, p, n, [](__m128i b) {
    return _mm_or_si128(_mm_or_si128(Bytes(b, '<'), Bytes(b, '&')),
                        _mm_or_si128(Bytes(b, ']'), Unplain(b)));
  });
#endif
  while (p < n && !(ClassOf(in[p]) & kTextStop)) ++p;
  return p;
}

// Past the bytes of kAttrStop's complement from p.
inline size_t SkipPlainValue(const char* in, size_t p, size_t n) {
#if defined(__SSE2__)
  p = SkipBlocks(in, p, n, [](__m128i b) {
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(Bytes(b, '<'), Bytes(b, '&')),
                                     _mm_or_si128(Bytes(b, '"'), Bytes(b, '\''))),
                        Unplain(b));
  });
#endif
  while (p < n && !(ClassOf(in[p]) & kAttrStop)) ++p;
  return p;
}

// Past the bytes of kNamePlain from p.
inline size_t SkipNamePlain(const char* in, size_t p, size_t n) {
#if defined(__SSE2__)
  p = SkipBlocks(in, p, n, [](__m128i b) {
    __m128i lower = _mm_or_si128(b, _mm_set1_epi8(0x20));  // folds A-Z onto a-z
    __m128i name =
        _mm_or_si128(_mm_or_si128(InRange(lower, 'a', 'z'), InRange(b, '0', '9')),
                     _mm_or_si128(_mm_or_si128(Bytes(b, '_'), Bytes(b, '-')), Bytes(b, '.')));
    return _mm_xor_si128(name, _mm_set1_epi8(-1));
  });
#endif
  while (p < n && (ClassOf(in[p]) & kNamePlain)) ++p;
  return p;
}

constexpr size_t kMaxQuoted = 64;  // longest piece of input copied into a message

bool IsNameStartRune(char32_t r) {
  if (r < 0x80) return (ClassOf(static_cast<char>(r)) & kNameStart) != 0;
  return (r >= 0xC0 && r <= 0xD6) || (r >= 0xD8 && r <= 0xF6) || (r >= 0xF8 && r <= 0x2FF) ||
         (r >= 0x370 && r <= 0x37D) || (r >= 0x37F && r <= 0x1FFF) ||
         (r >= 0x200C && r <= 0x200D) || (r >= 0x2070 && r <= 0x218F) ||
         (r >= 0x2C00 && r <= 0x2FEF) || (r >= 0x3001 && r <= 0xD7FF) ||
         (r >= 0xF900 && r <= 0xFDCF) || (r >= 0xFDF0 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0xEFFFF);
}

bool IsNameRune(char32_t r) {
  if (r < 0x80) return (ClassOf(static_cast<char>(r)) & kNameChar) != 0;
  return IsNameStartRune(r) || r == 0xB7 || (r >= 0x300 && r <= 0x36F) ||
         (r >= 0x203F && r <= 0x2040);
}

struct Reference {
  char32_t rune;
  size_t end;  // position after the ';', or 0 when the reference is not valid
};

// Reads the reference whose '&' is at s[p]: one of the five predefined
// entities, or a decimal or hexadecimal character reference to a character
// that XML allows.
Reference ParseReference(std::string_view s, size_t p) {
  size_t n = s.size();
  size_t q = p + 1;
  if (q < n && s[q] == '#') {
    ++q;
    uint32_t base = 10;
    if (q < n && s[q] == 'x') {
      base = 16;
      ++q;
    }
    size_t digits = q;
    uint32_t v = 0;
    for (; q < n; ++q) {
      int digit = HexDigitValue(s[q]);
      if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
      auto d = static_cast<uint32_t>(digit);
      // Saturates: once past the largest character, the value stays invalid
      // however many digits follow, and it cannot overflow.
      if (v <= 0x10FFFF) v = v * base + d;
    }
    if (q == digits || q >= n || s[q] != ';' || !IsXmlChar(v)) return {0, 0};
    return {v, q + 1};
  }
  std::string_view rest = s.substr(q, 5);
  if (rest.starts_with("amp;")) return {'&', q + 4};
  if (rest.starts_with("lt;")) return {'<', q + 3};
  if (rest.starts_with("gt;")) return {'>', q + 3};
  if (rest.starts_with("apos;")) return {'\'', q + 5};
  if (rest.starts_with("quot;")) return {'"', q + 5};
  return {0, 0};
}

// s[from, to), without the bounds check of substr: the hot paths slice only
// ranges they have just scanned.
inline std::string_view Slice(std::string_view s, size_t from, size_t to) {
  return std::string_view(s.data() + from, to - from);
}

// A name split at its one colon, at colon (npos: none); a colon at either end
// is part of the local name.
Name SplitAt(std::string_view raw, size_t colon) {
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == raw.size()) {
    return {{}, raw};
  }
  return {Slice(raw, 0, colon), Slice(raw, colon + 1, raw.size())};
}

// Where a name has colons: the first (npos: none), and whether there are more.
struct Colons {
  size_t first = std::string_view::npos;
  bool many = false;

  void Add(size_t at) {
    if (first != std::string_view::npos) many = true;
    if (first == std::string_view::npos) first = at;
  }
};

// Shortens s for a message, cutting at a character boundary.
std::string_view Clip(std::string_view s) {
  if (s.size() <= kMaxQuoted) return s;
  size_t cut = kMaxQuoted;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// Reads the window of the input. Positions only move forward; every loop
// consumes at least one byte per round, so any window is scanned in time
// linear in its length.
//
// When more of the input may follow the window (more), a scan that runs into
// the window's end cannot tell what stands there: it gives up through
// NeedMore, and the tokenizer scans the same token again over a longer
// window. Every place where the end of the window decides an outcome goes
// through Eof, NeedMore or Cut; the window never ends inside a UTF-8
// sequence, so decoding a character never runs into its end.
class Scanner {
 public:
  Scanner(std::string_view in, bool more, size_t lines_before, bool* needs_more)
      : in_(in), more_(more), lines_before_(lines_before), needs_more_(needs_more) {}

  // Sets the flag the tokenizer gave; the error itself is never reported.
  Error NeedMore() const {
    *needs_more_ = true;
    return Error("more input needed");
  }

  // True when p is at the window's end and more input may follow.
  bool Cut(size_t p) const { return more_ && p >= in_.size(); }

  // The frame of every syntax error. The line is only counted here, so the
  // scanning loops need not track it.
  Error Syntax(size_t at, std::string_view reason) const {
    at = std::min(at, in_.size());
    size_t line = 1 + lines_before_ + CountLines(Slice(in_, 0, at));
    std::string msg = "XML syntax error on line ";
    msg += std::to_string(line);
    msg += ": ";
    msg += reason;
    return Error(std::move(msg));
  }

  Error Eof() const {
    if (more_) return NeedMore();
    return Syntax(in_.size(), "unexpected EOF");
  }

  Error IllegalChar(size_t at, char32_t r) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string reason = "illegal character code U+";
    int digits = r > 0xFFFFF ? 6 : r > 0xFFFF ? 5 : 4;
    for (int i = digits - 1; i >= 0; --i) reason.push_back(kHex[(r >> (4 * i)) & 0xF]);
    return Syntax(at, reason);
  }

  // Checks the character at p, one the fast loops stopped at because its byte
  // has kCheck, and moves past it.
  Error CheckChar(size_t& p) const {
    unsigned char b = static_cast<unsigned char>(in_[p]);
    if (b < 0x80) {
      if (ClassOf(in_[p]) & kCheck) return IllegalChar(p, b);
      ++p;
      return {};
    }
    DecodedRune u = DecodeRune(in_, p);
    if (u.size == 1) return Syntax(p, "invalid UTF-8");
    if (!IsXmlChar(u.rune)) return IllegalChar(p, u.rune);
    p += u.size;
    return {};
  }

  // Checks the reference at p and moves past it.
  Error CheckReference(size_t& p) const {
    Reference ref = ParseReference(in_, p);
    if (ref.end != 0) {
      p = ref.end;
      return {};
    }
    // What looks like a reference runs to run; one that runs into the
    // window's end may be whole after it.
    size_t run = p + 1;
    while (run < in_.size() && ((ClassOf(in_[run]) & kNameChar) || in_[run] == '#')) ++run;
    if (Cut(run)) return NeedMore();
    // Quote what stands there, as far as it looks like a reference.
    size_t limit = std::min(in_.size(), p + 1 + kMaxQuoted);
    size_t q = std::min(run, limit);
    std::string reason = "invalid character entity ";
    reason.append(in_.substr(p, q - p));
    if (q < in_.size() && in_[q] == ';') {
      reason.push_back(';');
    } else if (q == limit && q < in_.size()) {
      reason += "...";
    } else {
      reason += " (no semicolon)";
    }
    return Syntax(p, reason);
  }

  bool IsSpaceAt(size_t p) const { return p < in_.size() && (ClassOf(in_[p]) & kSpace); }

  size_t SkipSpace(size_t p) const {
    while (p < in_.size() && (ClassOf(in_[p]) & kSpace)) ++p;
    return p;
  }

  // The end of the name that starts at p; p itself when no name starts there.
  // Colons found on the way are noted in colons, as offsets from p.
  size_t ScanName(size_t p, Colons* colons = nullptr) const {
    size_t n = in_.size();
    if (p >= n) return p;
    size_t start = p;
    if (ClassOf(in_[p]) & kNameStart) {
      if (in_[p] == ':' && colons != nullptr) colons->Add(0);
      ++p;
    } else if (static_cast<unsigned char>(in_[p]) >= 0x80) {
      DecodedRune u = DecodeRune(in_, p);
      if (u.size == 1 || !IsNameStartRune(u.rune)) return p;
      p += u.size;
    } else {
      return p;
    }
    for (;;) {
      p = SkipNamePlain(in_.data(), p, n);
      if (p < n && in_[p] == ':') {
        if (colons != nullptr) colons->Add(p - start);
        ++p;
        continue;
      }
      if (p >= n || static_cast<unsigned char>(in_[p]) < 0x80) return p;
      DecodedRune u = DecodeRune(in_, p);
      if (u.size == 1 || !IsNameRune(u.rune)) return p;
      p += u.size;
    }
  }

  // Names take part in prefix splitting, so at most one colon is allowed:
  // the error for a name [start, end) with more.
  Error BadName(size_t start, size_t end) const {
    return Syntax(start, "invalid XML name: " + std::string(Clip(in_.substr(start, end - start))));
  }

  // The error for the character at p that ended the name [start, p) where the
  // name should have gone on or been followed by something else. Bad
  // characters are reported as such; a valid character that cannot be part of
  // a name is reported with the name; other ASCII gets the caller's reason.
  Error AfterName(size_t start, size_t p, std::string_view reason) const {
    if (p >= in_.size()) return Eof();
    unsigned char b = static_cast<unsigned char>(in_[p]);
    if (b >= 0x80) {
      DecodedRune u = DecodeRune(in_, p);
      if (u.size == 1) return Syntax(p, "invalid UTF-8");
      if (!IsXmlChar(u.rune)) return IllegalChar(p, u.rune);
      std::string name(Clip(in_.substr(start, p - start)));
      name.append(in_.substr(p, u.size));
      return Syntax(start, "invalid XML name: " + Quote(name));
    }
    if (ClassOf(in_[p]) & kCheck) return IllegalChar(p, b);
    return Syntax(p, reason);
  }

  // Moves p to the next occurrence of the ASCII byte stop, checking every
  // character passed over.
  Error SkipTo(size_t& p, char stop) const {
    size_t n = in_.size();
    for (;;) {
      while (p < n && in_[p] != stop && !(ClassOf(in_[p]) & kCheck)) ++p;
      if (p >= n) return Eof();
      if (in_[p] == stop) return {};
      if (Error err = CheckChar(p)) return err;
    }
  }

  // 1 when keyword stands at p, -1 when the input ends inside a prefix of it,
  // 0 otherwise.
  int Match(size_t p, std::string_view keyword) const {
    std::string_view rest = in_.substr(std::min(p, in_.size()));
    if (rest.starts_with(keyword)) return 1;
    if (rest.size() < keyword.size() && keyword.starts_with(rest)) return -1;
    return 0;
  }

  // p at "<!--": moves p past the closing "-->".
  Error SkipComment(size_t& p) const {
    p += 4;
    for (;;) {
      if (Error err = SkipTo(p, '-')) return err;
      if (p + 1 >= in_.size()) return Eof();
      if (in_[p + 1] != '-') {
        ++p;
        continue;
      }
      if (p + 2 >= in_.size()) return Eof();
      if (in_[p + 2] != '>') return Syntax(p, "invalid sequence \"--\" not allowed in comments");
      p += 3;
      return {};
    }
  }

  // p at "<?": moves p past the closing "?>". The declaration (target xml) has
  // its version and encoding checked.
  Error SkipProcessingInstruction(size_t& p) const {
    size_t target = p + 2;
    size_t end = ScanName(target);
    if (end == target) {
      if (end >= in_.size()) return Eof();
      return Syntax(end, "expected target name after <?");
    }
    size_t q = end;
    size_t content = end;
    if (q < in_.size() && in_[q] == '?' && Cut(q + 1)) return NeedMore();
    if (!(q + 1 < in_.size() && in_[q] == '?' && in_[q + 1] == '>')) {
      if (!IsSpaceAt(q)) {
        return AfterName(target, q, "expected white space after processing instruction target");
      }
      content = q;
      for (;;) {
        if (Error err = SkipTo(q, '?')) return err;
        if (q + 1 >= in_.size()) return Eof();
        if (in_[q + 1] == '>') break;
        ++q;
      }
    }
    p = q + 2;
    if (in_.substr(target, end - target) == "xml") {
      return CheckDeclaration(in_.substr(content, q - content));
    }
    return {};
  }

  // p at "<![CDATA[": the section's content as a token, p moved past "]]>".
  Error ScanCData(size_t& p, RawText& text) const {
    size_t start = p + 9;
    size_t q = start;
    for (;;) {
      if (Error err = SkipTo(q, ']')) return err;
      int m = Match(q, "]]>");
      if (m < 0) return Eof();
      if (m > 0) break;
      ++q;
    }
    std::string_view raw = in_.substr(start, q - start);
    text.raw = raw;
    text.cdata = true;
    text.plain = raw.find('\r') == std::string_view::npos;
    p = q + 3;
    return {};
  }

  // p at "<!DOCTYPE": passes over the declaration with its internal subset.
  // Quoted strings, comments and processing instructions may hold any of the
  // brackets; markup declarations in the subset do not nest further, so two
  // flags track where the scan is.
  Error SkipDoctype(size_t& p) const {
    size_t n = in_.size();
    size_t q = p + 9;
    if (q >= n) return Eof();
    if (!IsSpaceAt(q)) return Syntax(q, "expected white space after <!DOCTYPE");
    q = SkipSpace(q);
    size_t name = q;
    q = ScanName(q);
    if (q == name) {
      if (q >= n) return Eof();
      return Syntax(q, "expected name in <!DOCTYPE");
    }
    bool in_subset = false;
    bool in_decl = false;
    for (;;) {
      if (q >= n) return Eof();
      char c = in_[q];
      if (ClassOf(c) & kCheck) {
        if (Error err = CheckChar(q)) return err;
        continue;
      }
      switch (c) {
        case '"':
        case '\'':
          ++q;
          if (Error err = SkipTo(q, c)) return err;
          ++q;
          break;
        case '[':
          if (in_subset) return Syntax(q, "unexpected [ in <!DOCTYPE");
          in_subset = true;
          ++q;
          break;
        case ']':
          if (!in_subset || in_decl) return Syntax(q, "unexpected ] in <!DOCTYPE");
          in_subset = false;
          ++q;
          break;
        case '>':
          ++q;
          if (in_decl) {
            in_decl = false;
          } else if (!in_subset) {
            p = q;
            return {};
          }
          break;
        case '<': {
          if (!in_subset || in_decl) return Syntax(q, "unexpected < in <!DOCTYPE");
          int m = Match(q, "<!--");
          if (m > 0) {
            if (Error err = SkipComment(q)) return err;
          } else if (q + 1 < n && in_[q + 1] == '?') {
            if (Error err = SkipProcessingInstruction(q)) return err;
          } else if (q + 1 >= n) {
            return Eof();
          } else if (in_[q + 1] == '!') {
            in_decl = true;
            q += 2;
          } else {
            return Syntax(q, "unexpected < in <!DOCTYPE");
          }
          break;
        }
        default:
          ++q;
          break;
      }
    }
  }

 private:
  // The pseudo-attributes of the declaration. Only version and encoding
  // matter; the content is read leniently and the reading stops at the first
  // thing that is not name="value".
  Error CheckDeclaration(std::string_view content) const {
    size_t i = 0;
    size_t n = content.size();
    for (;;) {
      while (i < n && (ClassOf(content[i]) & kSpace)) ++i;
      size_t name_start = i;
      while (i < n && (ClassOf(content[i]) & kNameChar)) ++i;
      std::string_view name = content.substr(name_start, i - name_start);
      while (i < n && (ClassOf(content[i]) & kSpace)) ++i;
      if (name.empty() || i >= n || content[i] != '=') return {};
      ++i;
      while (i < n && (ClassOf(content[i]) & kSpace)) ++i;
      if (i >= n || (content[i] != '"' && content[i] != '\'')) return {};
      size_t close = content.find(content[i], i + 1);
      if (close == std::string_view::npos) return {};
      std::string_view value = content.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name == "version" && !value.empty() && value != "1.0") {
        return Error(Format("xml: unsupported version %q; only version 1.0 is supported", {value}));
      }
      if (name == "encoding" && !value.empty() && !EqualFoldAscii(value, "utf-8")) {
        return Error(Format("xml: unsupported encoding %q; only UTF-8 is supported", {value}));
      }
    }
  }

  std::string_view in_;
  bool more_;
  size_t lines_before_;
  bool* needs_more_;
};

// The length of a UTF-8 sequence that the last bytes of s begin but do not
// finish; 0 when s ends on a whole character (or on bytes that no more input
// could make one).
size_t UnfinishedTail(std::string_view s) {
  size_t n = s.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    auto b = static_cast<unsigned char>(s[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// Bytes read from a source at once. Each reader of a large document has its
// own window of about twice this: at 256 KiB, eight readers raised the peak
// of a 10 MB load by a fifth of the input. A read of 64 KiB costs a few
// microseconds, and the window stays in the processor's cache as the
// tokenizer goes through it; a load of 100 MB takes as long as with 256 KiB.
constexpr size_t kChunk = 64 << 10;

}  // namespace

void AppendText(const RawText& t, std::string& out) {
  std::string_view s = t.raw;
  if (t.plain) {
    out.append(s);
    return;
  }
  out.reserve(out.size() + s.size());
  size_t run = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\r') {
      out.append(s.substr(run, i - run));
      out.push_back('\n');
      ++i;
      if (i < s.size() && s[i] == '\n') ++i;
      run = i;
    } else if (c == '&' && !t.cdata) {
      Reference ref = ParseReference(s, i);
      if (ref.end == 0) {  // never from the tokenizer; kept as it stands
        ++i;
        continue;
      }
      out.append(s.substr(run, i - run));
      AppendRune(out, ref.rune);
      i = ref.end;
      run = i;
    } else {
      ++i;
    }
  }
  out.append(s.substr(run));
}

template <class T>
Error Tokenizer::MakeRoom(std::vector<T>& v) {
  size_t capacity = std::max<size_t>(4, 2 * v.capacity());
  if (growth_.check != nullptr) {
    if (Error err =
            growth_.check(growth_.context, v.capacity() * sizeof(T), capacity * sizeof(T))) {
      return err;
    }
  }
  v.reserve(capacity);
  return {};
}

Tokenizer::Tokenizer(Source& source, GrowthCheck growth)
    : source_(&source), more_(true), growth_(growth) {}

size_t Tokenizer::LineAt(uint64_t offset) const {
  size_t at = offset < base_ ? 0 : static_cast<size_t>(std::min<uint64_t>(offset - base_, stored_));
  return 1 + lines_before_ + CountLines(std::string_view(data_, at));
}

void Tokenizer::KeepOpenNames(size_t keep) {
  for (; kept_ < open_.size() && open_[kept_].start < base_ + keep; ++kept_) {
    const char* name = data_ + (open_[kept_].start - base_);
    open_[kept_].start = names_.size();
    names_.insert(names_.end(), name, name + open_[kept_].size);
  }
}

void Tokenizer::NoteReservedTarget(std::string_view in, size_t at) {
  // The XML declaration, at the very start of the document (after a byte
  // order mark), is the one instruction that may be named xml, in that
  // case alone.
  if (reserved_target_at_ != kNoPin || in.size() < at + 5) return;
  const std::string_view target = in.substr(at + 2, 3);
  const char after = in[at + 5];
  const bool named_xml =
      (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l' &&
      (after == '?' || after == ' ' || after == '\t' || after == '\n' || after == '\r');
  if (!named_xml) return;
  const uint64_t offset = base_ + at;
  const bool at_start =
      offset == 0 || (offset == 3 && base_ == 0 && in.starts_with("\xEF\xBB\xBF"));
  if (target != "xml" || !at_start) reserved_target_at_ = offset;
}

Error Tokenizer::StartInside(Name name, uint64_t offset) {
  if (open_.size() == open_.capacity()) {
    if (Error err = MakeRoom(open_)) return err;
  }
  size_t colon = std::string_view::npos;
  if (!name.prefix.empty()) {
    names_.assign(name.prefix.begin(), name.prefix.end());
    colon = names_.size();
    names_.push_back(':');
  }
  names_.insert(names_.end(), name.local.begin(), name.local.end());
  open_.push_back({0, names_.size(), colon});
  kept_ = 1;
  base_ = offset;
  return {};
}

void Tokenizer::SkipTo(uint64_t offset, size_t lines) {
  if (source_ == nullptr || offset <= base_ + visible_) {
    // Still in the window (or the whole input): its lines are counted as
    // they leave it, or from the start when asked for.
    pos_ = static_cast<size_t>(offset - base_);
    return;
  }
  KeepOpenNames(stored_);
  lines_before_ += CountLines(std::string_view(data_, pos_)) + lines;
  // The next read is from offset on: the bytes between are not read.
  base_ = offset;
  pos_ = visible_ = stored_ = 0;
  last_fill_at_ = ~uint64_t{0};
  gather_ = 1;
}

Error Tokenizer::Fill() {
  // What the scan has passed goes, unless it is pinned; its lines are counted
  // on the way out, so that an error further on still knows its line.
  size_t keep = pos_;
  if (pin_ != kNoPin) keep = std::min(keep, static_cast<size_t>(pin_ - base_));
  if (keep > 0) {
    KeepOpenNames(keep);
    lines_before_ += CountLines(std::string_view(buffer_.data(), keep));
    std::memmove(buffer_.data(), buffer_.data() + keep, stored_ - keep);
    stored_ -= keep;
    base_ += keep;
    pos_ -= keep;
  }
  // A token that keeps running into the window's end is scanned again from
  // its start each time. While no token completes, the least amount read
  // before the next try doubles, so a long token costs a few scans, not one
  // per read of a source that gives little at a time. (A file gives a whole
  // chunk at once: one read, one scan.)
  uint64_t at = base_ + pos_;
  gather_ = at == last_fill_at_ ? 2 * gather_ : 1;
  last_fill_at_ = at;
  // A token longer than the window doubles it.
  if (buffer_.size() - stored_ < std::max(kChunk, gather_)) {
    buffer_.resize(std::max(stored_ + std::max(kChunk, gather_), 2 * buffer_.size()));
  }
  for (size_t gathered = 0; more_ && gathered < gather_;) {
    Result<size_t> got =
        source_->Read(buffer_.data() + stored_, buffer_.size() - stored_, base_ + stored_);
    if (got.error) return got.error;
    if (got.value == 0) more_ = false;
    stored_ += got.value;
    gathered += got.value;
  }
  data_ = buffer_.data();
  std::string_view stored(data_, stored_);
  visible_ = more_ ? stored_ - UnfinishedTail(stored) : stored_;
  return {};
}

size_t Tokenizer::EndTagOfOpen(std::string_view in, size_t p) const {
  if (open_.empty()) return 0;
  std::string_view open = OpenName(open_.size() - 1);
  size_t name = p + 2;
  size_t after = name + open.size();
  if (after >= in.size() || in[p] != '<' || in[p + 1] != '/' || in[after] != '>' ||
      !SameBytes(Slice(in, name, after), open)) {
    return 0;
  }
  return after + 1;
}

bool Tokenizer::NextPlainTextAndEnd(std::string_view& text) {
  if (pending_end_ || done_) return false;
  std::string_view in(data_, visible_);
  size_t p = SkipPlainText(data_, pos_, in.size());
  size_t end = EndTagOfOpen(in, p);
  if (end == 0) return false;
  text = Slice(in, pos_, p);
  PopOpen();
  pos_ = end;
  return true;
}

Error Tokenizer::Next(Token& tok, bool skip_text) {
  skip_text_ = skip_text;
  // One error object for every outcome, built in place by the first scan,
  // which is almost always the only one.
  needs_more_ = false;
  Error err = Scan(tok);
  while (needs_more_) {
    needs_more_ = false;
    err = Fill();
    if (err) break;
    err = Scan(tok);
  }
  return err;
}

Error Tokenizer::Scan(Token& tok) {
  tok.name = {};
  tok.attrs.clear();
  tok.text = {};
  if (pending_end_) {
    pending_end_ = false;
    tok.kind = TokenKind::kEndElement;
    tok.name = pending_name_;  // the start token's, still in the window
    PopOpen();
    return {};
  }
  if (done_) {
    tok.kind = TokenKind::kEnd;
    return {};
  }
  std::string_view in(data_, visible_);
  Scanner sc(in, more_, lines_before_, &needs_more_);
  size_t n = in.size();
  if (base_ == 0 && pos_ == 0) {
    if (sc.Cut(2)) return sc.NeedMore();
    if (in.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }
  for (;;) {
    size_t p = pos_;
    if (p >= n) {
      if (sc.Cut(p)) return sc.NeedMore();
      if (!open_.empty()) return sc.Eof();
      tok.kind = TokenKind::kEnd;
      return {};
    }

    if (in[p] != '<') {
      // A run of character data, up to the next markup.
      size_t start = p;
      bool plain = true;
      for (;;) {
        p = SkipPlainText(in.data(), p, n);
        if (p >= n) {
          // Text is given whole: a CR or a reference may not be split.
          if (sc.Cut(p)) return sc.NeedMore();
          break;
        }
        char c = in[p];
        if (c == '<') break;
        if (c == '&') {
          if (Error err = sc.CheckReference(p)) return err;
          plain = false;
        } else if (c == '\r') {
          plain = false;
          ++p;
        } else if (c == ']') {
          if (sc.Match(p, "]]>") > 0) return sc.Syntax(p, "unescaped ]]> not in CDATA section");
          ++p;
        } else if (Error err = sc.CheckChar(p)) {
          return err;
        }
      }
      pos_ = p;
      if (skip_text_) continue;
      tok.kind = TokenKind::kCharData;
      tok.text.raw = Slice(in, start, p);
      tok.text.plain = plain;
      tok.text.cdata = false;
      return {};
    }

    if (p + 1 >= n) return sc.Eof();
    char next = in[p + 1];

    if (next == '/') {
      size_t name = p + 2;
      // Most end tags are the open element's name and '>' at once: compared
      // as bytes, the name need not be scanned. (What the scan below would
      // find there is that same name, as it is a name and '>' ends names.)
      if (size_t end = EndTagOfOpen(in, p); end != 0) {
        tok.kind = TokenKind::kEndElement;
        tok.name = SplitAt(Slice(in, name, end - 1), open_.back().colon);
        PopOpen();
        pos_ = end;
        return {};
      }
      size_t end = sc.ScanName(name);
      if (end == name) {
        if (end >= n) return sc.Eof();
        return sc.Syntax(end, "expected element name after </");
      }
      std::string_view raw = in.substr(name, end - name);
      size_t q = sc.SkipSpace(end);
      if (q >= n) return sc.Eof();
      if (in[q] != '>') {
        std::string reason = "invalid characters between </";
        reason.append(Clip(raw)).append(" and >");
        if (q == end) return sc.AfterName(name, q, reason);
        return sc.Syntax(q, reason);
      }
      if (open_.empty()) {
        std::string reason = "unexpected end element </";
        reason.append(Clip(raw)).append(">");
        return sc.Syntax(name, reason);
      }
      std::string_view open = OpenName(open_.size() - 1);
      if (open != raw) {
        std::string reason = "element <";
        reason.append(Clip(open)).append("> closed by </").append(Clip(raw)).append(">");
        return sc.Syntax(name, reason);
      }
      tok.kind = TokenKind::kEndElement;
      tok.name = SplitAt(raw, open_.back().colon);
      PopOpen();
      pos_ = q + 1;
      return {};
    }

    if (next == '?') {
      const size_t at = p;
      if (Error err = sc.SkipProcessingInstruction(p)) return err;
      NoteReservedTarget(in, at);
      pos_ = p;
      continue;
    }

    if (next == '!') {
      if (int m = sc.Match(p, "<!--"); m != 0) {
        if (m < 0) return sc.Eof();
        if (Error err = sc.SkipComment(p)) return err;
        pos_ = p;
        continue;
      }
      if (int m = sc.Match(p, "<![CDATA["); m != 0) {
        if (m < 0) return sc.Eof();
        if (Error err = sc.ScanCData(p, tok.text)) return err;
        pos_ = p;
        if (skip_text_) {
          tok.text = {};
          continue;
        }
        tok.kind = TokenKind::kCharData;
        return {};
      }
      if (int m = sc.Match(p, "<!DOCTYPE"); m != 0) {
        if (m < 0) return sc.Eof();
        if (!open_.empty()) return sc.Syntax(p, "unexpected <!DOCTYPE inside element");
        if (Error err = sc.SkipDoctype(p)) return err;
        pos_ = p;
        continue;
      }
      return sc.Syntax(p, "invalid markup after <!");
    }

    // A start tag.
    size_t name = p + 1;
    Colons colons;
    size_t end = sc.ScanName(name, &colons);
    if (sc.Cut(end)) return sc.NeedMore();
    if (end == name) return sc.Syntax(name, "expected element name after <");
    if (colons.many) return sc.BadName(name, end);
    std::string_view raw = Slice(in, name, end);
    p = end;
    bool after_value = false;
    bool self_closing = false;
    for (;;) {
      size_t before = p;
      p = sc.SkipSpace(p);
      if (p >= n) return sc.Eof();
      char c = in[p];
      if (c == '>') {
        ++p;
        break;
      }
      if (c == '/') {
        if (p + 1 >= n) return sc.Eof();
        if (in[p + 1] != '>') return sc.Syntax(p, "expected /> in element");
        p += 2;
        self_closing = true;
        break;
      }
      if (p == before) {
        if (!after_value) {
          // Something glued to the element name that cannot be part of it.
          std::string glued(Clip(raw));
          glued.push_back(c);
          return sc.AfterName(name, p, "invalid XML name: " + Quote(glued));
        }
        if (sc.ScanName(p) != p) return sc.Syntax(p, "expected white space between attributes");
      }
      size_t attr = p;
      Colons attr_colons;
      size_t attr_end = sc.ScanName(attr, &attr_colons);
      if (attr_end == attr) {
        if (ClassOf(c) & kCheck) {
          if (Error err = sc.CheckChar(p)) return err;
        }
        return sc.Syntax(attr, "expected attribute name in element");
      }
      if (sc.Cut(attr_end)) return sc.NeedMore();
      if (attr_colons.many) return sc.BadName(attr, attr_end);
      p = sc.SkipSpace(attr_end);
      if (p >= n) return sc.Eof();
      if (in[p] != '=') {
        if (p == attr_end) return sc.AfterName(attr, p, "attribute name without = in element");
        return sc.Syntax(p, "attribute name without = in element");
      }
      p = sc.SkipSpace(p + 1);
      if (p >= n) return sc.Eof();
      char quote = in[p];
      if (quote != '"' && quote != '\'') {
        return sc.Syntax(p, "unquoted or missing attribute value in element");
      }
      ++p;
      size_t value = p;
      bool plain = true;
      for (;;) {
        p = SkipPlainValue(in.data(), p, n);
        if (p >= n) return sc.Eof();
        char v = in[p];
        if (v == quote) break;
        if (v == '"' || v == '\'') {
          ++p;
        } else if (v == '<') {
          return sc.Syntax(p, "unescaped < inside quoted string");
        } else if (v == '&') {
          if (Error err = sc.CheckReference(p)) return err;
          plain = false;
        } else if (v == '\r') {
          plain = false;
          ++p;
        } else if (Error err = sc.CheckChar(p)) {
          return err;
        }
      }
      if (tok.attrs.size() == tok.attrs.capacity()) {
        if (Error err = MakeRoom(tok.attrs)) return err;
      }
      Attr& a = tok.attrs.emplace_back();
      a.name = SplitAt(Slice(in, attr, attr_end), attr_colons.first);
      a.value.raw = Slice(in, value, p);
      a.value.plain = plain;
      ++p;
      after_value = true;
    }
    if (open_.size() == open_.capacity()) {
      if (Error err = MakeRoom(open_)) return err;
    }
    // Copied names are not paid from the growth check: they are bytes of the
    // input, so they take at most twice its size, as the input itself would.
    open_.push_back({OffsetOf(raw.data()), raw.size(), colons.first});
    tok.kind = TokenKind::kStartElement;
    tok.name = SplitAt(raw, colons.first);
    pending_end_ = self_closing;
    pending_name_ = tok.name;
    pos_ = p;
    return {};
  }
}

}  // namespace qm::text::xml
