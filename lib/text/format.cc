/*
 * Builds message text by appending to a string: quoted literals with backslash escapes, and
 * printf-like formats over tagged operands. AppendFormat copies the text between percent signs,
 * takes one verb at a time and passes the next operand to the default, quoting or integer writer.
 * Quoting copies plain ASCII in runs, decodes the rest as UTF-8 and escapes what cannot be shown.
 * A mistake in a format does not stop the output but appears in it as a "%!" marker.
 */
#include "lib/text/format.h"

#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first, with leading zeros kept: 0xA0 with 4
// digits gives 00a0. Bits above that width are dropped, so the caller picks a width that holds v.
void AppendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(v >> shift) & 0xF]);
  }
}

// Appends the escaped form of one valid character; quote is the delimiter
// that needs a backslash.
void AppendEscapedRune(std::string& out, char32_t r, char quote) {
  // The delimiter and the backslash are printable themselves, so they must be caught before the
  // IsPrint test or they would go out unescaped.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < 0x20 || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

// Bytes of 0x80 and above fail the range test, so a plain run stops there and the character is
// decoded whole.
bool IsPlainAscii(unsigned char c, char quote) {
  return c >= 0x20 && c < 0x7F && c != static_cast<unsigned char>(quote) && c != '\\';
}

void AppendDefault(std::string& out, const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::kText:
      out += arg.text();
      return;
    case FormatArg::Kind::kSigned:
      AppendInt(out, arg.signed_value());
      return;
    case FormatArg::Kind::kUnsigned:
      AppendUint(out, arg.unsigned_value());
      return;
    case FormatArg::Kind::kFloat:
      AppendFloat(out, arg.float_value());
      return;
    case FormatArg::Kind::kBool:
      out += arg.bool_value() ? "true" : "false";
      return;
    case FormatArg::Kind::kRune:
      AppendRune(out, arg.rune());
      return;
  }
}

void AppendVerbError(std::string& out, std::string_view verb, std::string_view what) {
  out += "%!";
  out += verb;
  out.push_back('(');
  out += what;
  out.push_back(')');
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Copy runs that need no escape in one piece.
    size_t j = i;
    while (j < s.size() && IsPlainAscii(static_cast<unsigned char>(s[j]), '"')) {
      ++j;
    }
    out.append(s, i, j - i);
    i = j;
    if (i == s.size()) {
      break;
    }
    DecodedRune d = DecodeRune(s, i);
    // A real U+FFFD in the text decodes to the same rune but takes three bytes; size 1 marks an
    // invalid byte. That one byte is escaped and skipped, and decoding resumes at the next.
    if (d.rune == kRuneError && d.size == 1) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else {
      AppendEscapedRune(out, d.rune, '"');
    }
    i += d.size;
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
}

std::string QuoteRune(char32_t r) {
  // Surrogates and values above kMaxRune are not valid characters, so they are replaced before
  // anything is encoded.
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) {
    r = kRuneError;
  }
  std::string out;
  out.push_back('\'');
  AppendEscapedRune(out, r, '\'');
  out.push_back('\'');
  return out;
}

void AppendFormat(std::string& out, std::string_view fmt, std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  size_t i = 0;
  while (i < fmt.size()) {
    size_t pct = fmt.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(fmt, i, std::string_view::npos);
      break;
    }
    out.append(fmt, i, pct - i);
    if (pct + 1 == fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is one character; take it whole so that a stray non-ASCII
    // verb is not split in the message.
    DecodedRune d = DecodeRune(fmt, pct + 1);
    std::string_view verb = fmt.substr(pct + 1, d.size);
    i = pct + 1 + d.size;
    // Handled before the operand check, since a literal percent sign consumes no operand.
    if (verb == "%") {
      out.push_back('%');
      continue;
    }
    if (next == args.end()) {
      AppendVerbError(out, verb, "MISSING");
      continue;
    }
    // The operand is consumed even if the verb is unknown or does not fit its kind, so later verbs
    // keep their own: "%x %v" with a and b ends in b.
    const FormatArg& arg = *next++;
    switch (verb[0]) {
      case 'v':
      case 's':
        AppendDefault(out, arg);
        break;
      case 'q':
        if (arg.kind() == FormatArg::Kind::kText) {
          AppendQuoted(out, arg.text());
        } else if (arg.kind() == FormatArg::Kind::kRune) {
          out += QuoteRune(arg.rune());
        } else {
          // Other kinds are written in their default form first and then quoted, so -42 becomes
          // "-42" with the quotes.
          std::string plain;
          AppendDefault(plain, arg);
          AppendQuoted(out, plain);
        }
        break;
      case 'd':
        if (arg.kind() == FormatArg::Kind::kSigned) {
          AppendInt(out, arg.signed_value());
        } else if (arg.kind() == FormatArg::Kind::kUnsigned) {
          AppendUint(out, arg.unsigned_value());
        } else if (arg.kind() == FormatArg::Kind::kRune) {
          AppendUint(out, arg.rune());
        } else {
          AppendVerbError(out, verb, "BAD TYPE");
        }
        break;
      default:
        AppendVerbError(out, verb, "BAD VERB");
        break;
    }
  }
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  AppendFormat(out, fmt, args);
  return out;
}

}  // namespace qm::text
