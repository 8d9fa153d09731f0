#include "lib/text/json.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/text/ascii.h"
#include "lib/text/format.h"
#include "lib/text/position.h"
#include "lib/text/unicode.h"

namespace qm::text::json {
namespace {

constexpr size_t kMaxDepth = 10000;

// Byte classes, looked up once per byte in the hot loops.
enum : uint8_t {
  kSpace = 1,       // white space between tokens
  kStringStop = 2,  // ends a run of plain string bytes: '"', '\\' or a control character
  kHex = 4,
  kDigit = 8,
  kNumberByte = 16,  // may occur in a number literal
  kNonASCII = 32,
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\n'] = t['\r'] = kSpace;
  for (int c = 0; c < 0x20; ++c) t[c] |= kStringStop;
  t['"'] |= kStringStop;
  t['\\'] |= kStringStop;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kHex | kDigit | kNumberByte;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
  t['-'] |= kNumberByte;
  t['+'] |= kNumberByte;
  t['.'] |= kNumberByte;
  t['e'] |= kNumberByte;
  t['E'] |= kNumberByte;
  for (int c = 0x80; c < 0x100; ++c) t[c] |= kNonASCII;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char c) {
  return kClass[static_cast<unsigned char>(c)];
}
inline bool IsSpace(char c) {
  return (ClassOf(c) & kSpace) != 0;
}
inline bool IsDigit(char c) {
  return (ClassOf(c) & kDigit) != 0;
}

// The scans below look at 16 bytes at a time where SSE2 is there (every
// x86-64): they find the first byte of a given set in a block by comparing all
// 16 at once and taking the lowest bit of the resulting mask. Blocks are only
// loaded while 16 bytes remain, so nothing is read past the input; the rest is
// left to the byte loop that every build has.

#if defined(__SSE2__)
inline __m128i Load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// 0xFF in each byte of the block that equals c, 0 in the others.
inline __m128i Equal(__m128i block, char c) {
  return _mm_cmpeq_epi8(block, _mm_set1_epi8(c));
}
// The top bit of each byte, as the bits 0 to 15 of a number.
inline unsigned Bits(__m128i flags) {
  return static_cast<unsigned>(_mm_movemask_epi8(flags));
}
#endif

// The first byte at or after i that is not white space, or n.
inline size_t SkipSpaceFrom(std::string_view s, size_t i) {
  const size_t n = s.size();
  // Most gaps between tokens are empty or a single space; only the line break
  // and indentation of a pretty-printed document make a longer one.
  if (i < n && !IsSpace(s[i])) return i;
  if (i + 1 < n && !IsSpace(s[i + 1])) return i + 1;  // s[i] is white space

#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Load16(s.data() + i);
    const unsigned space = Bits(_mm_or_si128(_mm_or_si128(Equal(b, ' '), Equal(b, '\n')),
                                             _mm_or_si128(Equal(b, '\t'), Equal(b, '\r'))));
    if (space != 0xFFFF) return i + std::countr_zero(~space);
  }
#endif
  while (i < n && IsSpace(s[i])) ++i;
  return i;
}

// The same for the cursor, which counts every byte up to ' ' as white space:
// in validated text only the four white-space characters stand between
// tokens, and one comparison per byte is cheaper than four.
inline size_t SkipBlankFrom(std::string_view s, size_t i) {
  const size_t n = s.size();
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (i < n && !blank(s[i])) return i;
  if (i + 1 < n && !blank(s[i + 1])) return i + 1;  // s[i] is blank

#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Load16(s.data() + i);
    // min(b, ' ') == b exactly for the bytes up to ' ' (unsigned).
    const unsigned space = Bits(_mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(' ')), b));
    if (space != 0xFFFF) return i + std::countr_zero(~space);
  }
#endif
  while (i < n && blank(s[i])) ++i;
  return i;
}

// The first byte at or after i that ends a run of plain string bytes for the
// validator: a quote, a backslash or a control character; or n.
inline size_t FindStringStop(std::string_view s, size_t i) {
  const size_t n = s.size();
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Load16(s.data() + i);
    // min(b, 0x1F) == b exactly for the bytes 0x00 to 0x1F (unsigned).
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1F)), b);
    const unsigned stop = Bits(_mm_or_si128(_mm_or_si128(Equal(b, '"'), Equal(b, '\\')), control));
    if (stop != 0) return i + std::countr_zero(stop);
  }
#endif
  while (i < n && (ClassOf(s[i]) & kStringStop) == 0) ++i;
  return i;
}

// The first byte at or after i that the cursor cannot copy as it is: a
// quote, a backslash or a byte of 0x80 or more (the start of a sequence that
// must be checked); or n. Control characters are copied like any other byte.
inline size_t FindCopyStop(std::string_view s, size_t i) {
  const size_t n = s.size();
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i b = Load16(s.data() + i);
    // The byte mask alone gives the top bit of every byte: the non-ASCII ones.
    const unsigned stop = Bits(_mm_or_si128(Equal(b, '"'), Equal(b, '\\'))) | Bits(b);
    if (stop != 0) return i + std::countr_zero(stop);
  }
#endif
  while (i < n && s[i] != '"' && s[i] != '\\' && (ClassOf(s[i]) & kNonASCII) == 0) ++i;
  return i;
}

// A byte of the input as messages show it: a byte of 0x80 or more stands for
// the character with the same code point, since the scanner works on bytes.
Error InvalidCharacter(char c, std::string_view context) {
  std::string message = "invalid character ";
  message += QuoteRune(static_cast<char32_t>(static_cast<unsigned char>(c)));
  message += ' ';
  message += context;
  return Error(std::move(message));
}

Error UnexpectedEnd() {
  return Error("unexpected end of JSON input");
}

// The scanner for single tokens. Each returns the position after the token or
// sets err. Input that ends inside a token is judged as if one space followed
// it, so a cut-off number or literal names what it lacked, and everything
// else that stops early reports the end of input.
class Scanner {
 public:
  explicit Scanner(std::string_view in) : in_(in) {}

  // i is just after the opening quote. The common string, plain bytes up to
  // its closing quote, is read here; escapes and errors are left to the loop
  // in StringRest, which is kept out of the callers.
  size_t String(size_t i, Error& err) const {
    i = FindStringStop(in_, i);
    if (i < in_.size() && in_[i] == '"') return i + 1;
    return StringRest(i, err);
  }
  // A member's key and its ":", from i (before any white space) to just
  // after the ":".
  size_t KeyAndColon(size_t i, Error& err) const;
  size_t Number(size_t i, Error& err) const;
  size_t Literal(size_t i, std::string_view word, std::string_view name, Error& err) const;

 private:
  size_t StringRest(size_t i, Error& err) const;
  // The byte at i, or a space beyond the end.
  char At(size_t i) const { return i < in_.size() ? in_[i] : ' '; }

  std::string_view in_;
};

size_t Scanner::StringRest(size_t i, Error& err) const {
  const size_t n = in_.size();
  while (true) {
    i = FindStringStop(in_, i);
    if (i >= n) {
      err = UnexpectedEnd();
      return i;
    }
    char c = in_[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      err = InvalidCharacter(c, "in string literal");
      return i;
    }
    ++i;
    c = At(i);
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++i;
        break;
      case 'u':
        ++i;
        for (int k = 0; k < 4; ++k, ++i) {
          if ((ClassOf(At(i)) & kHex) == 0) {
            err = InvalidCharacter(At(i), "in \\u hexadecimal character escape");
            return i;
          }
        }
        break;
      default:
        err = InvalidCharacter(c, "in string escape code");
        return i;
    }
  }
}

size_t Scanner::KeyAndColon(size_t i, Error& err) const {
  const size_t n = in_.size();
  i = SkipSpaceFrom(in_, i);
  if (i >= n) {
    err = UnexpectedEnd();
    return i;
  }
  if (in_[i] != '"') {
    err = InvalidCharacter(in_[i], "looking for beginning of object key string");
    return i;
  }
  i = String(i + 1, err);
  if (err) return i;
  i = SkipSpaceFrom(in_, i);
  if (i >= n) {
    err = UnexpectedEnd();
    return i;
  }
  if (in_[i] != ':') {
    err = InvalidCharacter(in_[i], "after object key");
    return i;
  }
  return i + 1;
}

size_t Scanner::Number(size_t i, Error& err) const {
  const size_t n = in_.size();
  if (in_[i] == '-') {
    ++i;
    if (!IsDigit(At(i))) {
      err = InvalidCharacter(At(i), "in numeric literal");
      return i;
    }
  }
  if (in_[i] == '0') {
    ++i;
  } else {
    while (i < n && IsDigit(in_[i])) ++i;
  }
  if (i < n && in_[i] == '.') {
    ++i;
    if (!IsDigit(At(i))) {
      err = InvalidCharacter(At(i), "after decimal point in numeric literal");
      return i;
    }
    while (i < n && IsDigit(in_[i])) ++i;
  }
  if (i < n && (in_[i] == 'e' || in_[i] == 'E')) {
    ++i;
    if (i < n && (in_[i] == '+' || in_[i] == '-')) ++i;
    if (!IsDigit(At(i))) {
      err = InvalidCharacter(At(i), "in exponent of numeric literal");
      return i;
    }
    while (i < n && IsDigit(in_[i])) ++i;
  }
  return i;
}

size_t Scanner::Literal(size_t i, std::string_view word, std::string_view name, Error& err) const {
  // The first letter has been matched by the caller.
  for (size_t k = 1; k < word.size(); ++k) {
    char c = At(i + k);
    if (c != word[k]) {
      std::string context = "in literal ";
      context += name;
      context += " (expecting ";
      context += QuoteRune(static_cast<char32_t>(word[k]));
      context += ')';
      err = InvalidCharacter(c, context);
      return i + k;
    }
  }
  return i + word.size();
}

// The check itself. Every error is returned with i at the offending byte (or
// the end of the input), so the caller can say where it is.
//
// Each turn of the loop reads one value, and then what follows it up to the
// start of the next value: the closing brackets, the "," and, in an object,
// the next key and its ":". A key is thus read where its object expects one,
// after "{" or ",", and never on its own turn. The start of a turn is where
// the check pauses, as nothing before it is read again; open holds the
// containers it is inside ('{' or '[').
Error Check(std::string_view input, size_t& i, std::vector<char>& open, size_t until,
            bool& paused) {
  const size_t n = input.size();
  const Scanner scan(input);
  Error err;

  while (true) {
    if (i >= until) {
      paused = true;
      return Error();
    }
    i = SkipSpaceFrom(input, i);
    if (i >= n) return UnexpectedEnd();
    const char c = input[i];
    switch (c) {
      case '{':
      case '[': {
        if (open.size() >= kMaxDepth) return Error("exceeded max depth");
        const char close = c == '{' ? '}' : ']';
        i = SkipSpaceFrom(input, i + 1);
        if (i < n && input[i] == close) {
          ++i;
          break;  // an empty container is a complete value
        }
        open.push_back(c);
        if (c == '[') continue;  // to its first element
        i = scan.KeyAndColon(i, err);
        if (err) return err;
        continue;  // to the key's value
      }
      case '"':
        i = scan.String(i + 1, err);
        break;
      case 't':
        i = scan.Literal(i, "true", "true", err);
        break;
      case 'f':
        i = scan.Literal(i, "false", "false", err);
        break;
      case 'n':
        i = scan.Literal(i, "null", "null", err);
        break;
      default:
        if (c != '-' && !IsDigit(c)) return InvalidCharacter(c, "looking for beginning of value");
        i = scan.Number(i, err);
        break;
    }
    if (err) return err;

    // A value is complete: close what it completes, up to the next value.
    while (true) {
      i = SkipSpaceFrom(input, i);
      if (open.empty()) {
        if (i < n) return InvalidCharacter(input[i], "after top-level value");
        return Error();
      }
      if (i >= n) return UnexpectedEnd();
      const char after = input[i];
      if (open.back() == '{') {
        if (after == ',') {
          i = scan.KeyAndColon(i + 1, err);
          if (err) return err;
          break;
        }
        if (after != '}') return InvalidCharacter(after, "after object key:value pair");
      } else {
        if (after == ',') {
          ++i;
          break;
        }
        if (after != ']') return InvalidCharacter(after, "after array element");
      }
      open.pop_back();
      ++i;
    }
  }
}

}  // namespace

bool SyntaxCheck::CheckTo(size_t until) {
  if (ended_) return true;
  bool paused = false;
  Error err = Check(input_, at_, open_, until, paused);
  if (paused) {
    passed_ = at_;
    return false;
  }
  ended_ = true;
  error_ = std::move(err);
  // After an error a reader beside must keep the offending character's
  // line, whose position is still to be worked out.
  passed_ = error_ ? at_ : input_.size();
  return true;
}

Error CheckSyntax(std::string_view input, size_t& at) {
  SyntaxCheck check(input);
  check.CheckTo(~size_t{0});
  at = check.at();
  return check.error();
}

Error PositionedError(const Error& err, Position at) {
  // An offending character is shown with where it stands; the end of the
  // input and the depth limit are their own texts.
  if (err && err.message().starts_with("invalid character ")) {
    return Error(err.message() + " (" + LineColumnText(at) + ")");
  }
  return err;
}

Error HeadError(std::string_view head) {
  size_t at = 0;
  Error err = CheckSyntax(head, at);
  if (!err || at >= head.size()) return {};
  return PositionedError(err, PositionOf(head, at));
}

Error Validate(std::string_view input) {
  size_t at = 0;
  Error err = CheckSyntax(input, at);
  if (!err) return err;
  return PositionedError(err, PositionOf(input, at));
}

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::kObject:
      return "object";
    case Kind::kArray:
      return "array";
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kTrue:
    case Kind::kFalse:
      return "bool";
    case Kind::kNull:
      return "null";
  }
  return "value";
}

// The cursor trusts that Validate accepted its input. Every access is still
// bounds-checked and every read consumes at least one byte before the end, so
// that a loop over NextKey or NextElement ends even on other text.

void Cursor::SkipSpace() {
  pos_ = SkipBlankFrom(input_, pos_);
}

char Cursor::CurrentAfterSpace() {
  SkipSpace();
  return pos_ < input_.size() ? input_[pos_] : '\0';
}

void Cursor::EnterObject() {
  if (Current() == '{') ++pos_;
}

bool Cursor::NextKey(std::string& key) {
  std::string_view text;
  if (!NextKey(text, key)) return false;
  if (text.data() != key.data()) key.assign(text);
  return true;
}

bool Cursor::NextKey(std::string_view& key, std::string& scratch) {
  char c = Current();
  if (c == ',') {
    ++pos_;
    c = Current();
  }
  if (c == '}') {
    ++pos_;
    return false;
  }
  if (pos_ >= input_.size()) return false;
  key_at_ = pos_;
  key = ReadStringView(scratch);
  if (Current() == ':') {
    ++pos_;
    // Up to the value, so that the caller's Peek finds it at once.
    SkipSpace();
  }
  return true;
}

void Cursor::EnterArray() {
  if (Current() == '[') ++pos_;
}

bool Cursor::NextElement() {
  char c = Current();
  if (c == ',') {
    ++pos_;
    c = Current();
  }
  if (c == ']') {
    ++pos_;
    return false;
  }
  return pos_ < input_.size();
}

namespace {

// The code unit of a "\uXXXX" escape at s[i] (the backslash), or -1 when
// there is none.
int32_t EscapedUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int32_t v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if ((ClassOf(s[k]) & kHex) == 0) return -1;
    v = v * 16 + HexDigitValue(s[k]);
  }
  return v;
}

}  // namespace

std::string_view Cursor::ReadStringView(std::string& scratch) {
  const size_t n = input_.size();
  if (Current() != '"') {
    if (pos_ < n) ++pos_;
    return {};
  }
  const size_t start = pos_ + 1;
  size_t i = start;
  // Most strings have no escapes and only valid UTF-8: their text is the
  // input between the quotes, and nothing is copied.
  while (true) {
    i = FindCopyStop(input_, i);
    if (i == n || input_[i] != '"') {
      if (i == n || input_[i] == '\\') break;
      const DecodedRune d = DecodeRune(input_, i);
      if (d.rune == kRuneError && d.size == 1) break;
      i += d.size;
      continue;
    }
    pos_ = i + 1;
    return input_.substr(start, i - start);
  }
  // Everything before i is taken as it is; the rest needs changes.
  scratch.assign(input_, start, i - start);
  pos_ = i;
  UnescapeRest(scratch);
  return scratch;
}

void Cursor::ReadString(std::string& out) {
  const std::string_view text = ReadStringView(out);
  // ReadStringView fills out only when the text had to be changed, and then
  // returns a view of out itself.
  if (text.data() != out.data()) out.assign(text);
}

void Cursor::UnescapeRest(std::string& out) {
  const size_t n = input_.size();
  // Plain runs are appended whole, between the bytes that need work.
  size_t i = pos_;
  size_t run = i;
  while (i < n) {
    i = FindCopyStop(input_, i);
    if (i == n) break;
    const char c = input_[i];
    if (ClassOf(c) & kNonASCII) {
      const DecodedRune d = DecodeRune(input_, i);
      if (d.rune != kRuneError || d.size != 1) {
        i += d.size;
        continue;
      }
      out.append(input_, run, i - run);
      AppendRune(out, kRuneError);
      run = ++i;
      continue;
    }
    out.append(input_, run, i - run);
    if (c == '"') {
      pos_ = i + 1;
      return;
    }
    // A backslash.
    if (i + 1 >= n) {
      i = n;
      run = n;
      break;
    }
    const char e = input_[i + 1];
    i += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        const int32_t unit = EscapedUnit(input_, i - 2);
        if (unit < 0) {
          AppendRune(out, kRuneError);
          break;
        }
        i += 4;
        char32_t r = static_cast<char32_t>(unit);
        if (r >= 0xD800 && r <= 0xDFFF) {
          // Only a high half directly followed by an escaped low half forms a
          // character; any other half stands alone and is replaced, and what
          // follows it is read on its own.
          const int32_t low = r < 0xDC00 ? EscapedUnit(input_, i) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            i += 6;
          } else {
            r = kRuneError;
          }
        }
        AppendRune(out, r);
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        out += e;
        break;
    }
    run = i;
  }
  out.append(input_, run, i - run);
  pos_ = i;
}

std::string_view Cursor::ReadNumber() {
  Current();
  const size_t start = pos_;
  while (pos_ < input_.size() && (ClassOf(input_[pos_]) & kNumberByte) != 0) ++pos_;
  if (pos_ == start && pos_ < input_.size()) ++pos_;
  return input_.substr(start, pos_ - start);
}

void Cursor::ReadLiteral() {
  switch (Current()) {
    case 't':
    case 'n':
      pos_ += 4;
      break;
    case 'f':
      pos_ += 5;
      break;
    default:
      pos_ += 1;
      break;
  }
  if (pos_ > input_.size()) pos_ = input_.size();
}

void Cursor::SkipString() {
  // pos_ is at the opening quote.
  const size_t n = input_.size();
  size_t i = pos_ + 1;
  while (i < n) {
    const char c = input_[i];
    if (c == '"') {
      ++i;
      break;
    }
    i += c == '\\' ? 2 : 1;
  }
  pos_ = i < n ? i : n;
}

void Cursor::Skip() {
  const char first = Current();
  const size_t n = input_.size();
  if (pos_ >= n) return;
  if (first == '"') {
    SkipString();
    return;
  }
  if (first != '{' && first != '[') {
    if (first == 't' || first == 'f' || first == 'n') {
      ReadLiteral();
    } else {
      ReadNumber();
    }
    return;
  }
  // Brackets are counted regardless of their kind: in valid text they pair up.
  size_t depth = 0;
  while (pos_ < n) {
    const char c = input_[pos_];
    if (c == '"') {
      SkipString();
      continue;
    }
    ++pos_;
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return;
    }
  }
}

}  // namespace qm::text::json
