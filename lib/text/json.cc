#include "lib/text/json.h"

#include <array>
#include <cstdint>
#include <vector>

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

// What an open container expects once a value inside it is complete.
enum class Open : uint8_t { kObjectKey, kObjectValue, kArray };

// Where the scanner stands between tokens.
enum class State : uint8_t {
  kValue,         // a value must follow
  kValueOrClose,  // just after "[": a value or "]"
  kKeyOrClose,    // just after "{": a key or "}"
  kKey,           // after "," in an object: a key
  kAfterValue,    // a value is complete
};

// The scanner for single tokens. Each returns the position after the token or
// sets err. Input that ends inside a token is judged as if one space followed
// it, so a cut-off number or literal names what it lacked, and everything
// else that stops early reports the end of input.
class Scanner {
 public:
  explicit Scanner(std::string_view in) : in_(in) {}

  size_t String(size_t i, Error& err) const;  // i is just after the opening quote
  size_t Number(size_t i, Error& err) const;
  size_t Literal(size_t i, std::string_view word, std::string_view name, Error& err) const;

 private:
  // The byte at i, or a space beyond the end.
  char At(size_t i) const { return i < in_.size() ? in_[i] : ' '; }

  std::string_view in_;
};

size_t Scanner::String(size_t i, Error& err) const {
  const size_t n = in_.size();
  while (true) {
    while (i < n && (ClassOf(in_[i]) & kStringStop) == 0) ++i;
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
Error Check(std::string_view input, size_t& i) {
  const size_t n = input.size();
  const Scanner scan(input);
  std::vector<Open> open;
  State state = State::kValue;
  i = 0;
  Error err;

  while (true) {
    while (i < n && IsSpace(input[i])) ++i;
    if (state == State::kAfterValue && open.empty()) {
      if (i < n) return InvalidCharacter(input[i], "after top-level value");
      return Error();
    }
    if (i >= n) return UnexpectedEnd();
    const char c = input[i];

    switch (state) {
      case State::kValueOrClose:
        if (c == ']') {
          open.pop_back();
          ++i;
          state = State::kAfterValue;
          continue;
        }
        break;  // to the value below
      case State::kKeyOrClose:
      case State::kKey:
        if (c == '}' && state == State::kKeyOrClose) {
          open.pop_back();
          ++i;
          state = State::kAfterValue;
          continue;
        }
        if (c != '"') return InvalidCharacter(c, "looking for beginning of object key string");
        i = scan.String(i + 1, err);
        if (err) return err;
        state = State::kAfterValue;
        continue;
      case State::kAfterValue:
        switch (open.back()) {
          case Open::kObjectKey:
            if (c != ':') return InvalidCharacter(c, "after object key");
            open.back() = Open::kObjectValue;
            ++i;
            state = State::kValue;
            continue;
          case Open::kObjectValue:
            if (c == ',') {
              open.back() = Open::kObjectKey;
              ++i;
              state = State::kKey;
              continue;
            }
            if (c == '}') {
              open.pop_back();
              ++i;
              continue;
            }
            return InvalidCharacter(c, "after object key:value pair");
          case Open::kArray:
            if (c == ',') {
              ++i;
              state = State::kValue;
              continue;
            }
            if (c == ']') {
              open.pop_back();
              ++i;
              continue;
            }
            return InvalidCharacter(c, "after array element");
        }
        continue;
      case State::kValue:
        break;
    }

    // The start of a value.
    switch (c) {
      case '{':
      case '[':
        if (open.size() >= kMaxDepth) return Error("exceeded max depth");
        open.push_back(c == '{' ? Open::kObjectKey : Open::kArray);
        ++i;
        state = c == '{' ? State::kKeyOrClose : State::kValueOrClose;
        continue;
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
    state = State::kAfterValue;
  }
}

}  // namespace

Error Validate(std::string_view input) {
  size_t at = 0;
  Error err = Check(input, at);
  // An offending character is shown with where it stands; the end of the
  // input and the depth limit are their own texts.
  if (err && err.message().starts_with("invalid character ")) {
    return Error(err.message() + " (" + LineColumnText(PositionOf(input, at)) + ")");
  }
  return err;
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
  while (pos_ < input_.size() && IsSpace(input_[pos_])) ++pos_;
}

char Cursor::Current() {
  SkipSpace();
  return pos_ < input_.size() ? input_[pos_] : '\0';
}

Kind Cursor::Peek() {
  switch (Current()) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
      return Kind::kTrue;
    case 'f':
      return Kind::kFalse;
    case 'n':
      return Kind::kNull;
    default:
      return Kind::kNumber;
  }
}

void Cursor::EnterObject() {
  if (Current() == '{') ++pos_;
}

bool Cursor::NextKey(std::string& key) {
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
  ReadString(key);
  if (Current() == ':') ++pos_;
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

void Cursor::ReadString(std::string& out) {
  out.clear();
  const size_t n = input_.size();
  if (Current() != '"') {
    if (pos_ < n) ++pos_;
    return;
  }
  ++pos_;

  // Plain ASCII runs are copied whole; the common string without escapes and
  // with valid UTF-8 therefore becomes a single append.
  size_t i = pos_;
  size_t run = i;
  while (i < n) {
    // The run's own loop keeps it to one table test per byte, whatever the
    // compiler makes of the decoding below.
    while (i < n && (ClassOf(input_[i]) & (kStringStop | kNonASCII)) == 0) ++i;
    if (i == n) break;
    const uint8_t cls = ClassOf(input_[i]);
    if (cls & kNonASCII) {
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
    const char c = input_[i];
    if (c != '\\') {
      // The closing quote (or, in text that was not validated, a control
      // character, which is kept).
      if (c == '"') {
        pos_ = i + 1;
        return;
      }
      run = i++;
      continue;
    }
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
