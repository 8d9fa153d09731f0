/*
 * Pins the exact output of the quoting and formatting functions. Tables cover the escapes and the
 * invalid UTF-8 cases, one row of operands of every kind is run through each operand verb, and
 * malformed formats are checked for the marker they leave in the text.
 */
#include "lib/text/format.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qm::text {
namespace {

TEST(QuoteTest, EscapesLikeTheMessages) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // The row with \0 gives its length explicitly, because a view built from the bare literal would
  // end at the first zero byte. The literal after a\xff is split because b is a hex digit and
  // would otherwise join the escape. Encoded surrogates (ED A0 80) and overlong forms (C0 AF)
  // count as invalid, so each of their bytes is escaped separately.
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"abc\n", R"("abc\n")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"it's", R"("it's")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      // Printable non-ASCII stays as it is.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 e\xcc\x81",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 e\xcc\x81\""},
      // Non-printable characters by their code point.
      {"\xc2\x80", R"("\u0080")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xef\xbf\xbf", R"("\uffff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      // Each byte that is not valid UTF-8 on its own.
      {"a\xff"
       "b",
       R"("a\xffb")"},
      {"\xc3", R"("\xc3")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
  };
  for (const Case& c : cases) {
    // PrintToString makes control and invalid bytes readable in a failure message.
    EXPECT_EQ(Quote(c.input), c.want) << testing::PrintToString(c.input);
  }
  // Appending keeps what the string already holds and puts no separator between two literals.
  std::string out = "x=";
  AppendQuoted(out, "y");
  AppendQuoted(out, "z");
  EXPECT_EQ(out, R"(x="y""z")");
}

TEST(QuoteRuneTest, SingleQuotes) {
  struct Case {
    char32_t rune;
    std::string_view want;
  };
  // The double quote stays bare here and the single quote is escaped, the reverse of Quote. The
  // last two rows, a surrogate and a value just past U+10FFFF, both come out as U+FFFD.
  const Case cases[] = {
      {U'9', "'9'"},
      {0, R"('\x00')"},
      {U'\'', R"('\'')"},
      {U'"', R"('"')"},
      {U'\\', R"('\\')"},
      {U'\n', R"('\n')"},
      {0x7F, R"('\x7f')"},
      {0xE9, "'\xc3\xa9'"},
      {0xA0, R"('\u00a0')"},
      {0x1F600, "'\xf0\x9f\x98\x80'"},
      {0xE0001, R"('\U000e0001')"},
      {0xD800, "'\xef\xbf\xbd'"},
      {0x110000, "'\xef\xbf\xbd'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteRune(c.rune), c.want) << std::hex << static_cast<uint32_t>(c.rune);
  }
}

TEST(FormatTest, Messages) {
  EXPECT_EQ(Format("%q: device ID invalid: incorrect length", {"abc\n"}),
            "\"abc\\n\": device ID invalid: incorrect length");
  // The Rune wrapper is what selects single quotes; the plain text operand beside it gets double
  // quotes.
  EXPECT_EQ(Format("Digit %q not valid in alphabet %q", {Rune{'9'}, "ABC"}),
            "Digit '9' not valid in alphabet \"ABC\"");
  EXPECT_EQ(Format("folder %q: %v", {std::string("default"), "folder has empty path"}),
            "folder \"default\": folder has empty path");
  EXPECT_EQ(Format("%v (on folder %v only)\n", {"AAA", std::string_view("f1")}),
            "AAA (on folder f1 only)\n");
  EXPECT_EQ(Format("no verbs, 100%% sure", {}), "no verbs, 100% sure");
  EXPECT_EQ(Format("", {}), "");
}

TEST(FormatTest, OperandKinds) {
  struct Case {
    std::string_view fmt;
    std::string want;
  };
  // Each format is applied to the same operands in turn.
  const Case cases[] = {
      {"%v|%v|%v|%v|%v|%v|%v", "t\"x|-42|18446744073709551615|1e+06|true|\xc3\xa9|0.5"},
      {"%s|%s|%s|%s|%s|%s|%s", "t\"x|-42|18446744073709551615|1e+06|true|\xc3\xa9|0.5"},
      {"%q|%q|%q|%q|%q|%q|%q", R"("t\"x"|"-42"|"18446744073709551615"|"1e+06"|"true"|'é'|"0.5")"},
      {"%d|%d|%d|%d|%d|%d|%d",
       "%!d(BAD TYPE)|-42|18446744073709551615|%!d(BAD TYPE)|%!d(BAD "
       "TYPE)|233|%!d(BAD TYPE)"},
  };
  for (const Case& c : cases) {
    // With %d the character gives its code point, 0xE9 as 233, while text, floats and booleans
    // report BAD TYPE without disturbing the operands after them.
    EXPECT_EQ(Format(c.fmt, {"t\"x", -42, std::numeric_limits<uint64_t>::max(), 1e6, true,
                             Rune{0xE9}, 0.5}),
              c.want)
        << c.fmt;
  }
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal, even with a minus sign before it.
  EXPECT_EQ(Format("%d %d %d %d", {int64_t{-9223372036854775807 - 1}, 7u, 8L, 9ULL}),
            "-9223372036854775808 7 8 9");
  EXPECT_EQ(Format("%v %v", {false, -0.0}), "false -0");
}

TEST(FormatTest, MalformedConversions) {
  EXPECT_EQ(Format("%q and %v", {"a"}), R"("a" and %!v(MISSING))");
  EXPECT_EQ(Format("%d", {}), "%!d(MISSING)");
  EXPECT_EQ(Format("%x %v", {"a", "b"}), "%!x(BAD VERB) b");
  // The verb here is the two-byte character C3 A9. Taking only its first byte would split it in
  // the marker and leave A9 behind as ordinary text.
  EXPECT_EQ(Format("%\xc3\xa9|%v", {"a", "b"}), "%!\xc3\xa9(BAD VERB)|b");
  // The check for a remaining operand comes before the verb is looked at, so an unknown verb
  // without one reports MISSING and not BAD VERB.
  EXPECT_EQ(Format("%y", {}), "%!y(MISSING)");
  EXPECT_EQ(Format("100%", {"a"}), "100%!(NOVERB)");
  EXPECT_EQ(Format("%v", {"a", "b"}), "a");  // surplus operands are ignored
}

TEST(FormatTest, AppendFormatKeepsWhatIsThere) {
  std::string out = "prefix: ";
  AppendFormat(out, "%v=%q", {"k", "v"});
  EXPECT_EQ(out, "prefix: k=\"v\"");
}

}  // namespace
}  // namespace qm::text
