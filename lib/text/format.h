#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// printf-like message formatting with the conversions the tool's messages use:
//   %q  a text in double quotes with backslash escapes (or a character in
//       single quotes, for a Rune argument)
//   %v  a value in its default text form (text as is, integers in decimal,
//       floats in their shortest exact form, booleans as true/false)
//   %s  a text unchanged
//   %d  a decimal integer
//   %%  a percent sign
namespace qm::text {

// Appends s as a double-quoted literal: backslash before " and \, \a \b \f \n
// \r \t \v for those controls, \xhh for other non-printable bytes below 0x80
// and for every byte that is not valid UTF-8, \uhhhh or \Uhhhhhhhh for other
// non-printable characters; printable characters stay as they are.
void AppendQuoted(std::string& out, std::string_view s);
std::string Quote(std::string_view s);

// A character in single quotes with the same escapes (a single quote is
// escaped instead of the double quote).
std::string QuoteRune(char32_t r);

// A character operand, so that %q quotes it in single quotes.
struct Rune {
  char32_t value;
};

class FormatArg {
 public:
  enum class Kind { kText, kSigned, kUnsigned, kFloat, kBool, kRune };

  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}
  FormatArg(int v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(long v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(long long v) : kind_(Kind::kSigned), signed_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kUnsigned), unsigned_(v) {}
  FormatArg(double v) : kind_(Kind::kFloat), float_(v) {}
  FormatArg(bool v) : kind_(Kind::kBool), bool_(v) {}
  FormatArg(Rune v) : kind_(Kind::kRune), rune_(v.value) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t signed_value() const { return signed_; }
  uint64_t unsigned_value() const { return unsigned_; }
  double float_value() const { return float_; }
  bool bool_value() const { return bool_; }
  char32_t rune() const { return rune_; }

 private:
  Kind kind_;
  std::string_view text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double float_ = 0;
  bool bool_ = false;
  char32_t rune_ = 0;
};

// Formats fmt with the given operands. A conversion without an operand writes
// "%!v(MISSING)" (with its verb); surplus operands are ignored. Formats are
// fixed texts of this program, so these are programming errors made visible.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
void AppendFormat(std::string& out, std::string_view fmt, std::initializer_list<FormatArg> args);

}  // namespace qm::text
