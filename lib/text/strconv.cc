/*
 * Turns text into integers, doubles and booleans and back, with errors that quote the input. A
 * float takes two passes: a scan checks the whole syntax and works out how large the number is,
 * then std::from_chars converts it, and the scanned size tells whether a range failure means
 * infinity or zero. Integers are gathered digit by digit against a limit. Writing a float starts
 * from the shortest scientific form and moves the point when the exponent is small. The functions
 * keep no state between calls.
 */
#include "lib/text/strconv.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "lib/text/ascii.h"
#include "lib/text/format.h"

namespace qm::text {
namespace {

constexpr std::string_view kSyntax = "invalid syntax";
constexpr std::string_view kRange = "value out of range";

Error ParseError(std::string_view what, std::string_view s, std::string_view reason) {
  std::string message = "parsing ";
  message += what;
  message.push_back(' ');
  AppendQuoted(message, s);
  message += ": ";
  message += reason;
  return Error(std::move(message));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Exponents far beyond the range of a double are clamped while reading, so
// that huge exponent texts cannot overflow the arithmetic.
constexpr int64_t kExponentClamp = int64_t{1} << 40;

// The test looks at acc before the step, so a result can pass the clamp once, to about ten times
// 2^40, and drops back to it at the next digit.
int64_t ClampedAdd(int64_t acc, int digit) {
  return acc >= kExponentClamp ? kExponentClamp : acc * 10 + digit;
}

// The syntax of a finite number, checked before conversion. `magnitude` is
// the power (of ten, or of two for the hexadecimal form) of the leading
// non-zero digit including the exponent, which tells an overflow from an
// underflow when the conversion reports a value out of range.
struct Scan {
  // Stays false on each early return, so a half-filled Scan counts as a syntax error.
  bool ok = false;
  bool has_underscore = false;
  bool nonzero = false;
  int64_t magnitude = 0;
};

// body: digits with an optional point and an optional exponent, no sign.
Scan ScanDecimal(std::string_view body) {
  Scan scan;
  size_t i = 0;
  size_t n = body.size();
  int64_t int_digits = 0;
  int64_t lead_pos = 0;  // power of ten of the first non-zero digit
  bool any_digit = false;
  while (i < n && IsDigit(body[i])) {
    if (!scan.nonzero && body[i] != '0') {
      scan.nonzero = true;
      lead_pos = int_digits;
    }
    ++int_digits;
    ++i;
    any_digit = true;
  }
  if (scan.nonzero) {
    // Turns the index from the left into a power of ten, which needs the final digit count. In
    // "123.4e2" the lead is at index 0 of 3 digits, so it stands for 10^2, and the exponent makes
    // the magnitude 4.
    lead_pos = int_digits - lead_pos - 1;
  }
  if (i < n && body[i] == '.') {
    ++i;
    int64_t frac_index = 0;
    while (i < n && IsDigit(body[i])) {
      ++frac_index;
      if (!scan.nonzero && body[i] != '0') {
        scan.nonzero = true;
        // The first place after the point is 10^-1, so in "0.00001e400" the lead is at -5 and the
        // magnitude comes to 395.
        lead_pos = -frac_index;
      }
      ++i;
      any_digit = true;
    }
  }
  // One digit on either side of the point is enough: "1." and ".5" pass, "." and "e5" do not.
  if (!any_digit) {
    return scan;
  }
  int64_t exponent = 0;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (body[i] == '+' || body[i] == '-')) {
      negative = body[i] == '-';
      ++i;
    }
    if (i == n || !IsDigit(body[i])) {
      return scan;
    }
    while (i < n && IsDigit(body[i])) {
      exponent = ClampedAdd(exponent, body[i] - '0');
      ++i;
    }
    if (negative) {
      exponent = -exponent;
    }
  }
  scan.ok = i == n;
  scan.magnitude = lead_pos + exponent;
  return scan;
}

// body: what follows "0x": hex digits with an optional point, then the
// mandatory binary exponent. An underscore may stand between two digits or
// between the prefix and the first digit.
Scan ScanHex(std::string_view body) {
  Scan scan;
  size_t i = 0;
  size_t n = body.size();
  bool prev_digit_or_prefix = true;  // may an underscore come next?
  // Needs a digit or the prefix before the underscore and a digit after it, so doubled and
  // trailing ones fail. In the exponent that next digit must be decimal.
  auto underscore_ok = [&](size_t at, bool hex) {
    if (!prev_digit_or_prefix || at + 1 >= n) {
      return false;
    }
    return hex ? HexDigitValue(body[at + 1]) >= 0 : IsDigit(body[at + 1]);
  };
  int64_t int_digits = 0;
  int64_t lead_pos = 0;
  int lead_bits = 0;
  bool any_digit = false;
  while (i < n) {
    if (body[i] == '_') {
      if (!underscore_ok(i, true)) {
        return scan;
      }
      scan.has_underscore = true;
      prev_digit_or_prefix = false;
      ++i;
      continue;
    }
    int v = HexDigitValue(body[i]);
    if (v < 0) {
      break;
    }
    if (!scan.nonzero && v != 0) {
      scan.nonzero = true;
      lead_pos = int_digits;
      lead_bits = std::bit_width(static_cast<unsigned>(v)) - 1;
    }
    ++int_digits;
    ++i;
    any_digit = true;
    prev_digit_or_prefix = true;
  }
  if (scan.nonzero) {
    // Each hex digit after the lead adds four bits, and lead_bits is the top bit within the lead
    // digit. For "A_B" this is (2 - 0 - 1) * 4 + 3 = 7, and 171 lies between 2^7 and 2^8.
    lead_pos = (int_digits - lead_pos - 1) * 4 + lead_bits;
  }
  if (i < n && body[i] == '.') {
    ++i;
    prev_digit_or_prefix = false;
    int64_t frac_index = 0;
    while (i < n) {
      if (body[i] == '_') {
        if (!underscore_ok(i, true)) {
          return scan;
        }
        scan.has_underscore = true;
        prev_digit_or_prefix = false;
        ++i;
        continue;
      }
      int v = HexDigitValue(body[i]);
      if (v < 0) {
        break;
      }
      ++frac_index;
      if (!scan.nonzero && v != 0) {
        scan.nonzero = true;
        // For ".8" this is -4 + 4 - 1 = -1, matching 0.5 = 2^-1.
        lead_pos = -frac_index * 4 + std::bit_width(static_cast<unsigned>(v)) - 1;
      }
      ++i;
      any_digit = true;
      prev_digit_or_prefix = true;
    }
  }
  // The p is required because e is itself a hex digit: "1e3" is read as three digits and fails
  // here.
  if (!any_digit || i == n || (body[i] != 'p' && body[i] != 'P')) {
    return scan;
  }
  ++i;
  bool negative = false;
  if (i < n && (body[i] == '+' || body[i] == '-')) {
    negative = body[i] == '-';
    ++i;
  }
  if (i == n || !IsDigit(body[i])) {
    return scan;
  }
  int64_t exponent = 0;
  prev_digit_or_prefix = false;
  while (i < n) {
    if (body[i] == '_') {
      if (!underscore_ok(i, false)) {
        return scan;
      }
      scan.has_underscore = true;
      prev_digit_or_prefix = false;
      ++i;
      continue;
    }
    if (!IsDigit(body[i])) {
      break;
    }
    exponent = ClampedAdd(exponent, body[i] - '0');
    prev_digit_or_prefix = true;
    ++i;
  }
  if (negative) {
    exponent = -exponent;
  }
  scan.ok = i == n;
  scan.magnitude = lead_pos + exponent;
  return scan;
}

}  // namespace

Result<int64_t> ParseInt(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) {
    return {0, ParseError("integer", s, kSyntax)};
  }
  // Magnitudes are gathered as unsigned so that the most negative value,
  // whose magnitude has no positive counterpart, still fits.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) {
      return {0, ParseError("integer", s, kSyntax)};
    }
    const auto digit = static_cast<uint64_t>(s[i] - '0');
    // Rearranged from magnitude * 10 + digit > limit so that nothing wraps. After
    // 922337203685477580 a last digit 8 is too much for the positive limit, while the negative
    // one, higher by one, lets it in. The loop runs on after an overflow because a later bad
    // character must still win as a syntax error.
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (overflow) {
    return {negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max(),
            ParseError("integer", s, kRange)};
  }
  if (negative) {
    // Negating in unsigned arithmetic leaves 2^63 at 2^63, which the cast turns into the most
    // negative value; a signed negation would overflow.
    return {static_cast<int64_t>(0 - magnitude), Error()};
  }
  return {static_cast<int64_t>(magnitude), Error()};
}

Result<double> ParseFloat(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  bool has_sign = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    has_sign = true;
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (EqualFoldAscii(body, "inf") || EqualFoldAscii(body, "infinity")) {
    return {sign * std::numeric_limits<double>::infinity(), Error()};
  }
  // A NaN takes no sign: "+nan" and "-nan" go on to the decimal scan and fail there.
  if (!has_sign && EqualFoldAscii(body, "nan")) {
    return {std::numeric_limits<double>::quiet_NaN(), Error()};
  }

  const bool hex = body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  Scan scan;
  std::chars_format format;
  // Declared out here because body may point into it until the conversion has finished.
  std::string cleaned;
  if (hex) {
    // std::from_chars takes hexadecimal digits without a 0x prefix and knows no underscores, so
    // both are removed before it runs.
    body.remove_prefix(2);
    scan = ScanHex(body);
    format = std::chars_format::hex;
    if (scan.ok && scan.has_underscore) {
      cleaned.reserve(body.size());
      for (char c : body) {
        if (c != '_') {
          cleaned.push_back(c);
        }
      }
      body = cleaned;
    }
  } else {
    scan = ScanDecimal(body);
    format = std::chars_format::general;
  }
  if (!scan.ok) {
    return {0, ParseError("number", s, kSyntax)};
  }

  double value = 0;
  const char* end = body.data() + body.size();
  std::from_chars_result r = std::from_chars(body.data(), end, value, format);
  if (r.ec == std::errc::result_out_of_range) {
    // The conversion reports both ends with the same code. The magnitude is far from zero either
    // way, so its sign decides: "1e309" gives 309 and infinity, "1e-400" gives -400 and zero.
    if (scan.magnitude > 0) {
      return {sign * std::numeric_limits<double>::infinity(), ParseError("number", s, kRange)};
    }
    // Too small to be told from zero: a value, not an error.
    return {sign * 0.0, Error()};
  }
  if (r.ec != std::errc() || r.ptr != end) {
    // The scan above accepts only what the conversion reads in full.
    return {0, ParseError("number", s, kSyntax)};
  }
  // Multiplying by the sign, not subtracting from zero, keeps the minus of "-0".
  return {sign * value, Error()};
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    return {true, Error()};
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return {false, Error()};
  }
  return {false, ParseError("boolean", s, kSyntax)};
}

void AppendFloat(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  // The shortest digits that read back as v, as d.ddde±XX.
  char buf[64];
  // The longest result has 24 characters (sign, 17 digits, point, five for the exponent), so it
  // fits the buffer.
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e_pos = sci.find('e');
  int exponent = 0;
  // std::from_chars reads a minus but rejects a plus, so a plus is stepped over along with the e.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  if (exponent < -4 || exponent >= 6) {
    out += sci;
    return;
  }
  std::string_view mantissa = sci.substr(0, e_pos);
  if (mantissa[0] == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  // Digits without the point: mantissa is "d" or "d.ddd".
  const char lead = mantissa[0];
  std::string_view rest = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view();
  if (exponent < 0) {
    out += "0.";
    // 1.2345e-04 has exponent -4 and gets three zeros: 0.00012345.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.push_back(lead);
    out += rest;
    return;
  }
  out.push_back(lead);
  const auto int_rest = static_cast<size_t>(exponent);
  // Nothing is left to stand after a point, so none is written: 1e+05 has no rest and gets five
  // zeros, 100000.
  if (rest.size() <= int_rest) {
    out += rest;
    out.append(int_rest - rest.size(), '0');
    return;
  }
  // 1.23456789e+05 splits its rest after five digits: 123456.789.
  out += rest.substr(0, int_rest);
  out.push_back('.');
  out += rest.substr(int_rest);
}

std::string FormatFloat(double v) {
  std::string out;
  AppendFloat(out, v);
  return out;
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendUint(std::string& out, uint64_t v) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace qm::text
