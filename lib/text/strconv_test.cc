/*
 * Runs the number and boolean conversions against tables of exact expectations, then closes the
 * circle by parsing formatted doubles back. Rejected input is checked for the whole message, the
 * error flag and the value that comes with it. Doubles are compared for equality, with separate
 * checks where equality cannot tell: the sign of zero and NaN. The EXPECT checks let a loop go on
 * after a failed row, so one run shows each row that is wrong.
 */
#include "lib/text/strconv.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lib/text/format.h"

namespace qm::text {
namespace {

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A sign is accepted even before zero, and leading zeros cost nothing because the magnitude stays
// 0 until the first other digit. That is why the last row fits in spite of its length.
TEST(ParseIntTest, Values) {
  struct Case {
    std::string_view input;
    int64_t want;
  };
  // The rows at the two 64-bit limits have neighbours in the error table that are larger by one,
  // so together they pin both edges.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"7", 7},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"9223372036854775807", kMaxInt},
      {"-9223372036854775808", kMinInt},
      {"-9223372036854775807", kMinInt + 1},
      {"0000000000000000000000009223372036854775807", kMaxInt},
  };
  for (const Case& c : cases) {
    Result<int64_t> r = ParseInt(c.input);
    EXPECT_FALSE(r.error) << c.input << ": " << r.error.message();
    EXPECT_EQ(r.value, c.want) << c.input;
  }
}

TEST(ParseIntTest, Errors) {
  struct Case {
    std::string_view input;
    std::string_view message;
    int64_t value;
  };
  // The messages are raw strings, so \n and \xff in them are the escaped characters of the error
  // text, not control bytes. The length given with "1\0" keeps the NUL in the view, which would
  // otherwise end before it. 18446744073709551616 is 2^64, which would wrap to 0 in a 64-bit sum
  // without the limit check.
  const Case cases[] = {
      {"", R"(parsing integer "": invalid syntax)", 0},
      {"-", R"(parsing integer "-": invalid syntax)", 0},
      {"+", R"(parsing integer "+": invalid syntax)", 0},
      {" 1", R"(parsing integer " 1": invalid syntax)", 0},
      {"1 ", R"(parsing integer "1 ": invalid syntax)", 0},
      {"1_000", R"(parsing integer "1_000": invalid syntax)", 0},
      {"0x10", R"(parsing integer "0x10": invalid syntax)", 0},
      {"1.0", R"(parsing integer "1.0": invalid syntax)", 0},
      {"1e3", R"(parsing integer "1e3": invalid syntax)", 0},
      {"--1", R"(parsing integer "--1": invalid syntax)", 0},
      {"+-1", R"(parsing integer "+-1": invalid syntax)", 0},
      {"\xd9\xa3", R"(parsing integer "٣": invalid syntax)", 0},  // ARABIC-INDIC DIGIT THREE
      {"1\n\xff", R"(parsing integer "1\n\xff": invalid syntax)", 0},
      {std::string_view("1\0", 2), R"(parsing integer "1\x00": invalid syntax)", 0},
      // Syntax is judged over the whole text before the range.
      {"99999999999999999999x", R"(parsing integer "99999999999999999999x": invalid syntax)", 0},
      {"9223372036854775808", R"(parsing integer "9223372036854775808": value out of range)",
       kMaxInt},
      {"-9223372036854775809", R"(parsing integer "-9223372036854775809": value out of range)",
       kMinInt},
      {"18446744073709551616", R"(parsing integer "18446744073709551616": value out of range)",
       kMaxInt},
      {"-99999999999999999999999",
       R"(parsing integer "-99999999999999999999999": value out of range)", kMinInt},
  };
  for (const Case& c : cases) {
    Result<int64_t> r = ParseInt(c.input);
    // PrintToString keeps inputs with a NUL or stray bytes readable in the failure text.
    EXPECT_EQ(r.error.message(), c.message) << testing::PrintToString(c.input);
    EXPECT_TRUE(r.error) << testing::PrintToString(c.input);
    EXPECT_EQ(r.value, c.value) << testing::PrintToString(c.input);
  }
}

TEST(ParseFloatTest, Values) {
  struct Case {
    std::string_view input;
    double want;
  };
  // Several rows need more than one part of the text to get their size. "0xA_Bp0" is 10 * 16 + 11
  // = 171, and "0x1_0.0_1p0_1" is (16 + 1/256) * 2 = 32.0078125. "0x1p-1080" lies far below
  // 2^-1074, the smallest subnormal, and gives zero. The exponents of twenty nines reach the
  // clamp: a zero stays zero under them, and a negative one makes 1 vanish.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"+1.5", 1.5},
      {"-2.25", -2.25},
      {"1.", 1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"00012.50", 12.5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-3", 0.0025},
      {"0.1", 0.1},
      {"1e0", 1},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      // Correct rounding: halfway between 1 and the next double rounds to even;
      // a digit far behind tips it up.
      {"1.00000000000000011102230246251565404236316680908203125", 1},
      {"1.00000000000000011102230246251565404236316680908203125000000000000000000001",
       1 + std::numeric_limits<double>::epsilon()},
      {"9007199254740993", 9007199254740992.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000001e66", 1},
      {"1000000000000000000000000000000000000000e-40", 0.1},
      {"1e-400", 0},  // too small: zero without error
      {"2e-324", 0},  // below half the smallest subnormal
      {"3e-324", std::numeric_limits<double>::denorm_min()},
      {"0e99999999999999999999", 0},
      {"1e-99999999999999999999", 0},
      {"inf", kInf},
      {"+Inf", kInf},
      {"-INF", -kInf},
      {"infinity", kInf},
      {"-InFiNiTy", -kInf},
      // Hexadecimal forms.
      {"0x1p-2", 0.25},
      {"0X1P+2", 4},
      {"-0x1.8p1", -3},
      {"0x.8p0", 0.5},
      {"0x1.p0", 1},
      {"0xA_Bp0", 171},
      {"0x_1p-2", 0.25},
      {"0x1_0.0_1p0_1", 32.0078125},
      {"0x1.fffffffffffffp1023", std::numeric_limits<double>::max()},
      {"0x1p-1074", std::numeric_limits<double>::denorm_min()},
      {"0x1p-1080", 0},
      {"0x0p99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    Result<double> r = ParseFloat(c.input);
    EXPECT_FALSE(r.error) << c.input << ": " << r.error.message();
    EXPECT_EQ(r.value, c.want) << c.input;
  }
  // Equality treats -0 and 0 as the same, so the table cannot see a lost sign; signbit can. The
  // second line takes the other path, where the conversion reports a value too small.
  EXPECT_TRUE(std::signbit(ParseFloat("-0").value));
  EXPECT_TRUE(std::signbit(ParseFloat("-1e-400").value));
  EXPECT_FALSE(std::signbit(ParseFloat("1e-400").value));
  // NaN differs from itself, so it cannot be a row in the table.
  for (std::string_view nan : {"nan", "NaN", "NAN"}) {
    Result<double> r = ParseFloat(nan);
    EXPECT_FALSE(r.error) << nan;
    EXPECT_TRUE(std::isnan(r.value)) << nan;
  }
}

TEST(ParseFloatTest, Errors) {
  struct Case {
    std::string_view input;
    std::string_view message;
    double value;
  };
  // In "0x1e3" the e is a hex digit, so no exponent is found. "0_x1p0" is not taken as
  // hexadecimal, as its second character is not x, and the decimal scan stops at the underscore.
  // "0.00001e400" is too large although it starts with zeros: its lead digit is at 10^-5, and 400
  // - 5 = 395. "-0x1_0p1020" is 2^4 * 2^1020 = 2^1024, just past the largest double.
  const Case cases[] = {
      {"", R"(parsing number "": invalid syntax)", 0},
      {"+", R"(parsing number "+": invalid syntax)", 0},
      {".", R"(parsing number ".": invalid syntax)", 0},
      {"-.", R"(parsing number "-.": invalid syntax)", 0},
      {"e5", R"(parsing number "e5": invalid syntax)", 0},
      {"1e", R"(parsing number "1e": invalid syntax)", 0},
      {"1e+", R"(parsing number "1e+": invalid syntax)", 0},
      {"1.2.3", R"(parsing number "1.2.3": invalid syntax)", 0},
      {"1,5", R"(parsing number "1,5": invalid syntax)", 0},
      {" 1", R"(parsing number " 1": invalid syntax)", 0},
      {"1 ", R"(parsing number "1 ": invalid syntax)", 0},
      {"1_000", R"(parsing number "1_000": invalid syntax)", 0},
      {"1e1_0", R"(parsing number "1e1_0": invalid syntax)", 0},
      {"++1", R"(parsing number "++1": invalid syntax)", 0},
      {"1f", R"(parsing number "1f": invalid syntax)", 0},
      {"infinit", R"(parsing number "infinit": invalid syntax)", 0},
      {"infx", R"(parsing number "infx": invalid syntax)", 0},
      {"+nan", R"(parsing number "+nan": invalid syntax)", 0},
      {"-nan", R"(parsing number "-nan": invalid syntax)", 0},
      {"nan1", R"(parsing number "nan1": invalid syntax)", 0},
      {"0x", R"(parsing number "0x": invalid syntax)", 0},
      {"0x1", R"(parsing number "0x1": invalid syntax)", 0},  // the exponent is required
      {"0x1.8", R"(parsing number "0x1.8": invalid syntax)", 0},
      {"0xp1", R"(parsing number "0xp1": invalid syntax)", 0},
      {"0x.p1", R"(parsing number "0x.p1": invalid syntax)", 0},
      {"0x1p", R"(parsing number "0x1p": invalid syntax)", 0},
      {"0x1p+", R"(parsing number "0x1p+": invalid syntax)", 0},
      {"0x1e3", R"(parsing number "0x1e3": invalid syntax)", 0},
      {"0x1g0p0", R"(parsing number "0x1g0p0": invalid syntax)", 0},
      {"0x1__0p0", R"(parsing number "0x1__0p0": invalid syntax)", 0},
      {"0x1p0_", R"(parsing number "0x1p0_": invalid syntax)", 0},
      {"0x1_p0", R"(parsing number "0x1_p0": invalid syntax)", 0},
      {"0x1_.8p0", R"(parsing number "0x1_.8p0": invalid syntax)", 0},
      {"0x1._8p0", R"(parsing number "0x1._8p0": invalid syntax)", 0},
      {"0x1p_1", R"(parsing number "0x1p_1": invalid syntax)", 0},
      {"0x__1p0", R"(parsing number "0x__1p0": invalid syntax)", 0},
      {"0_x1p0", R"(parsing number "0_x1p0": invalid syntax)", 0},
      {"\xff", R"(parsing number "\xff": invalid syntax)", 0},
      {std::string_view("1\0", 2), R"(parsing number "1\x00": invalid syntax)", 0},
      {"1e309", R"(parsing number "1e309": value out of range)", kInf},
      {"-1e309", R"(parsing number "-1e309": value out of range)", -kInf},
      {"1.7976931348623159e308", R"(parsing number "1.7976931348623159e308": value out of range)",
       kInf},
      {"0.00001e400", R"(parsing number "0.00001e400": value out of range)", kInf},
      {"1e99999999999999999999", R"(parsing number "1e99999999999999999999": value out of range)",
       kInf},
      {"0x1p1024", R"(parsing number "0x1p1024": value out of range)", kInf},
      {"-0x1_0p1020", R"(parsing number "-0x1_0p1020": value out of range)", -kInf},
  };
  for (const Case& c : cases) {
    Result<double> r = ParseFloat(c.input);
    EXPECT_EQ(r.error.message(), c.message) << testing::PrintToString(c.input);
    EXPECT_TRUE(r.error) << testing::PrintToString(c.input);
    EXPECT_EQ(r.value, c.value) << testing::PrintToString(c.input);
  }
}

TEST(ParseBoolTest, AcceptedAndRejected) {
  for (std::string_view s : {"1", "t", "T", "TRUE", "true", "True"}) {
    Result<bool> r = ParseBool(s);
    EXPECT_FALSE(r.error) << s;
    EXPECT_TRUE(r.value) << s;
  }
  for (std::string_view s : {"0", "f", "F", "FALSE", "false", "False"}) {
    Result<bool> r = ParseBool(s);
    EXPECT_FALSE(r.error) << s;
    EXPECT_FALSE(r.value) << s;
  }
  // Near misses: mixed case, a blank at either end, a cut-off word, and common words that are not
  // in the list.
  for (std::string_view s : {"", "tRUE", "yes", "on", "2", " true", "true ", "falsE", "tr"}) {
    Result<bool> r = ParseBool(s);
    // Quote builds the expected text here; the check after the loop spells out an escaped one by
    // hand.
    EXPECT_EQ(r.error.message(), "parsing boolean " + Quote(s) + ": invalid syntax") << s;
    EXPECT_FALSE(r.value) << s;
  }
  EXPECT_EQ(ParseBool("\x01").error.message(), R"(parsing boolean "\x01": invalid syntax)");
}

// The table sits on both edges of plain notation: 0.0001 and 999999 (exponents -4 and 5) are
// written out, 0.00001 and 1000000 (-5 and 6) are not.
TEST(FormatFloatTest, Forms) {
  struct Case {
    double value;
    std::string_view want;
  };
  // 123456.789 stays plain with nine digits while 1234567 does not with seven, because the
  // exponent alone decides. 1.0 / 3 and 200.0 / 3 need sixteen digits to read back.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {123456, "123456"},
      {100000, "100000"},
      {999999, "999999"},
      {123456.789, "123456.789"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {-1234567, "-1.234567e+06"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {1.0 / 3, "0.3333333333333333"},
      {200.0 / 3, "66.66666666666667"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.value), c.want);
  }
  // AppendFloat must add to what is there, not replace it.
  std::string out = "x=";
  AppendFloat(out, 2.5);
  EXPECT_EQ(out, "x=2.5");
}

// FormatFloat and ParseFloat must be inverses on finite values: the text carries enough digits to
// name one double, and the parser rounds to the nearest.
TEST(FormatFloatTest, RoundTrips) {
  // Values spread over the whole range, by bit pattern, plus awkward ones.
  std::vector<double> values = {0.1 + 0.2, 5e-324, 1e23, 8.41e21, 9007199254740993.0, 0.3};
  // The bound is the bit pattern of infinity, so each pattern is a positive finite double,
  // starting at the smallest subnormal (bits 1). The step is odd, so the lowest mantissa bit flips
  // from one value to the next; the walk gives roughly 28,800 values.
  for (uint64_t bits = 1; bits < 0x7FF0000000000000; bits += 0x0001234567890ABD) {
    values.push_back(std::bit_cast<double>(bits));
  }
  for (double v : values) {
    for (double x : {v, -v}) {
      std::string text = FormatFloat(x);
      Result<double> back = ParseFloat(text);
      EXPECT_FALSE(back.error) << text;
      // Comparing bits instead of values asks for the very same double, sign included.
      EXPECT_EQ(std::bit_cast<uint64_t>(back.value), std::bit_cast<uint64_t>(x)) << text;
    }
  }
}

// The numbers go into one string, so the test also shows that each call appends. kMinInt and the
// largest uint64_t are the longest texts, 20 characters each, and come closest to filling the
// 24-byte buffers.
TEST(AppendIntTest, Decimal) {
  std::string out;
  AppendInt(out, 0);
  out += ' ';
  AppendInt(out, -1);
  out += ' ';
  AppendInt(out, kMinInt);
  out += ' ';
  AppendInt(out, kMaxInt);
  out += ' ';
  AppendUint(out, 0);
  out += ' ';
  AppendUint(out, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(out, "0 -1 -9223372036854775808 9223372036854775807 0 18446744073709551615");
}

}  // namespace
}  // namespace qm::text
