#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

// Exact number and boolean conversions between text and values, with the
// error texts that reach users ("parsing integer \"x\": invalid syntax").
namespace qm::text {

// A decimal integer with an optional sign that fits in 64 bits. Errors:
//   parsing integer "<s>": invalid syntax
//   parsing integer "<s>": value out of range   (the value is then the
//   nearest 64-bit limit; after a syntax error it is 0)
Result<int64_t> ParseInt(std::string_view s);

// A decimal floating-point number: optional sign, digits with an optional
// point, optional exponent; also "inf", "infinity" and "nan" in any case, and
// hexadecimal forms such as 0x1p-2 (where "_" may separate digits). Errors:
//   parsing number "<s>": invalid syntax
//   parsing number "<s>": value out of range   (magnitude too large; the
//   value is then +/-infinity; too small rounds to zero without error)
Result<double> ParseFloat(std::string_view s);

// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False. Error:
//   parsing boolean "<s>": invalid syntax
Result<bool> ParseBool(std::string_view s);

// The shortest decimal text that reads back as v: plain notation when the
// decimal exponent is from -4 to 5, otherwise d.ddde+XX with at least two
// exponent digits; NaN, +Inf, -Inf.
void AppendFloat(std::string& out, double v);
std::string FormatFloat(double v);

void AppendInt(std::string& out, int64_t v);
void AppendUint(std::string& out, uint64_t v);

}  // namespace qm::text
