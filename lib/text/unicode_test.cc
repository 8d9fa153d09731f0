/*
 * Tests for UTF-8 decoding and encoding, character classes, case mapping, folding and trimming,
 * run by GoogleTest. Tables of cases pin down single values, mostly at the edges of ranges. Two
 * further tests hold DecodeRune and AppendRune against each other over large sets of input, which
 * the tables cannot cover. Inputs are written as escaped bytes and printed with PrintToString or
 * in hexadecimal, so that a failure on unprintable text can still be read.
 */
#include "lib/text/unicode.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qm::text {
namespace {

// Checks both the character and the bytes consumed, as callers advance by the size even after an
// error.
TEST(DecodeRuneTest, ValidAndInvalidSequences) {
  struct Case {
    // A view made from a plain literal ends at the first NUL, so inputs containing one are given
    // with their length.
    std::string_view input;
    char32_t rune;
    size_t size;
  };
  // The valid rows sit at the limits of each length: U+0080 and U+07FF for two bytes, U+0800 and
  // U+FFFF for three, U+10000 and U+10FFFF for four. U+D7FF and U+E000 are the neighbours of the
  // surrogates. "\xef\xbf\xbd" is a written U+FFFD and has size 3, unlike the invalid rows with
  // the same rune.
  const Case cases[] = {
      {"a", U'a', 1},
      {std::string_view("\0", 1), 0, 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xc3\xa9x", 0xE9, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xee\x80\x80", 0xE000, 3},
      {"\xef\xbf\xbd", 0xFFFD, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      // Overlong forms.
      {"\xc0\x80", kRuneError, 1},
      {"\xc1\xbf", kRuneError, 1},
      {"\xe0\x9f\xbf", kRuneError, 1},
      {"\xf0\x8f\xbf\xbf", kRuneError, 1},
      // Surrogates.
      {"\xed\xa0\x80", kRuneError, 1},
      {"\xed\xbf\xbf", kRuneError, 1},
      // Beyond U+10FFFF.
      {"\xf4\x90\x80\x80", kRuneError, 1},
      {"\xf5\x80\x80\x80", kRuneError, 1},
      {"\xff", kRuneError, 1},
      // Stray continuation byte, truncated and interrupted sequences.
      {"\x80", kRuneError, 1},
      {"\xc3", kRuneError, 1},
      {"\xe2\x82", kRuneError, 1},
      {"\xf0\x9f\x98", kRuneError, 1},
      {"\xe2x\xac", kRuneError, 1},
      {"", kRuneError, 0},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.input, 0);
    EXPECT_EQ(d.rune, c.rune) << testing::PrintToString(c.input);
    EXPECT_EQ(d.size, c.size) << testing::PrintToString(c.input);
  }
  // A position equal to the length is allowed and consumes nothing.
  EXPECT_EQ(DecodeRune("ab", 2).size, 0u);
  // The position counts bytes, not characters.
  EXPECT_EQ(DecodeRune("a\xc3\xa9", 1).rune, 0xE9u);
}

TEST(AppendRuneTest, EncodesAndReplacesInvalidValues) {
  struct Case {
    char32_t rune;
    std::string_view want;
  };
  // Covers the first or last value of the encoded lengths, both ends of the surrogates, and values
  // just and far beyond U+10FFFF. The replaced ones come out as EF BF BD.
  const Case cases[] = {
      {0, std::string_view("\0", 1)},
      {U'A', "A"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0xD800, "\xef\xbf\xbd"},
      {0xDFFF, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},
      {0xFFFFFFFF, "\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    // The leading x shows that the function appends and leaves earlier content in place.
    std::string out = "x";
    AppendRune(out, c.rune);
    EXPECT_EQ(std::string_view(out).substr(1), c.want) << std::hex << static_cast<uint32_t>(c.rune);
    EXPECT_EQ(out[0], 'x');
  }
}

// The two directions agree on every character: each scalar value is written
// and read back whole. Together with the next test this holds the decoder to
// the definition of UTF-8 rather than to a list of examples.
TEST(DecodeRuneTest, ReadsBackEveryCharacterAppendRuneWrites) {
  std::string out;
  // Jumping over the 2048 surrogates leaves 0x110000 - 0x800 = 1112064 characters to try.
  for (char32_t r = 0; r <= kMaxRune; ++r) {
    if (r == 0xD800) r = 0xE000;  // surrogates are not characters
    out.clear();
    AppendRune(out, r);
    DecodedRune d = DecodeRune(out, 0);
    // out holds just this character, so its length is the size the decoder has to report.
    if (d.rune != r || d.size != out.size()) {
      ADD_FAILURE() << std::hex << static_cast<uint32_t>(r) << " read as "
                    << static_cast<uint32_t>(d.rune) << " size " << d.size;
      // Stops at the first mismatch, since one fault could otherwise print a message for a million
      // characters.
      return;
    }
  }
}

// Whatever the bytes, a decoded sequence is exactly the one AppendRune writes
// for its character, and anything else is one invalid byte: every sequence of
// up to three bytes, and four-byte sequences around each lead byte's limits.
TEST(DecodeRuneTest, AcceptsOnlyTheEncodingOfItsResult) {
  // Used for the third and fourth byte, which only have to be continuation bytes: 0x80 and 0xBF
  // are the ends of that range, 0x7F and 0xC0 the values next to it.
  const unsigned char kTails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  // Needs at least one byte of input. An ASCII byte must stand for itself, and size 1 on any other
  // byte must mean U+FFFD. Everything else is encoded again and has to match the bytes read; this
  // refuses overlong forms, because AppendRune writes the shortest one. Size 0 fails too, through
  // the test for at least 2.
  auto check = [](std::string_view in) {
    DecodedRune d = DecodeRune(in, 0);
    if (static_cast<unsigned char>(in[0]) < 0x80) {
      return d.rune == static_cast<unsigned char>(in[0]) && d.size == 1;
    }
    if (d.size == 1) return d.rune == kRuneError;
    std::string again;
    AppendRune(again, d.rune);
    return d.size >= 2 && d.size <= in.size() && in.substr(0, d.size) == again;
  };
  // The low 24 bits of v are the three bytes, so the loop runs through all their combinations.
  for (uint32_t v = 0; v < (1u << 24); ++v) {
    const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    for (size_t n = 1; n <= 3; ++n) {
      // The view ends after n bytes, so the decoder also meets sequences cut off by the end of the
      // text.
      std::string_view in(bytes, n);
      // A shorter input is tried only while the bytes after it are zero. For v = 0xC38000 the
      // first byte alone is skipped, as 0x8000 remains, but the two bytes C3 80 are tried; C3
      // alone has its turn at 0xC30000.
      if (n < 3 && (v & ((1u << (8 * (3 - n))) - 1)) != 0) continue;  // each prefix once
      if (!check(in)) {
        ADD_FAILURE() << testing::PrintToString(in);
        return;
      }
    }
  }
  // Goes on past 0xF4, the last lead byte that can be valid. The second byte takes all 256 values
  // because its limits depend on the lead byte, which makes 16 * 256 * 11 * 11 = 495616 inputs.
  for (unsigned b0 = 0xF0; b0 <= 0xFF; ++b0) {
    // The counter is wider than a byte; an unsigned char would wrap from 0xFF to 0 and the loop
    // would not end.
    for (unsigned b1 = 0; b1 <= 0xFF; ++b1) {
      for (unsigned char b2 : kTails) {
        for (unsigned char b3 : kTails) {
          const char bytes[4] = {static_cast<char>(b0), static_cast<char>(b1),
                                 static_cast<char>(b2), static_cast<char>(b3)};
          std::string_view in(bytes, 4);
          if (!check(in)) {
            ADD_FAILURE() << testing::PrintToString(in);
            return;
          }
        }
      }
    }
  }
}

TEST(ValidUTF8Test, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(ValidUTF8(""));
  // NUL is an ordinary character here and does not end the text.
  EXPECT_TRUE(ValidUTF8(std::string_view("a\0b", 3)));
  EXPECT_TRUE(ValidUTF8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"));
  EXPECT_FALSE(ValidUTF8("abc\xff"));
  EXPECT_FALSE(ValidUTF8("\xed\xa0\x80"));
  EXPECT_FALSE(ValidUTF8("\xc0\xaf"));
  EXPECT_FALSE(ValidUTF8("ab\xe2\x82"));
  // The same characters decoded one by one from the end of a long text.
  std::string big(100000, 'a');
  big += "\xe2\x82\xac";
  EXPECT_TRUE(ValidUTF8(big));
  // Takes off the last byte of the euro sign, leaving E2 82 cut short at the very end of the text.
  big.pop_back();
  EXPECT_FALSE(ValidUTF8(big));
}

// Checks printability across general categories and at the edges of large blocks.
TEST(IsPrintTest, Categories) {
  struct Case {
    char32_t rune;
    bool want;
  };
  // The ASCII space is the one space that counts as printable: U+00A0, U+2028 and U+3000 do not,
  // though IsSpace accepts them. Also refused are controls, a surrogate (U+D800), private use
  // (U+E000) and noncharacters such as U+FFFF, while a combining mark like U+0301 is accepted.
  const Case cases[] = {
      {U' ', true},    {U'~', true},     {U'a', true},      {0x00, false},     {0x1F, false},
      {0x7F, false},   {0x85, false},    {0x9F, false},     {0xA0, false},     {0xA1, true},
      {0xAD, false},                                       // soft hyphen, a format character
      {0xE9, true},    {0x0301, true},   {0x0378, false},  // unassigned
      {0x200B, false}, {0x2028, false},  {0x3000, false},   {0x20AC, true},    {0x4E00, true},
      {0x9FFF, true},  {0xAC00, true},   {0xD7A3, true},    {0xD800, false},   {0xE000, false},
      {0xFEFF, false}, {0xFFFD, true},   {0xFFFF, false},   {0x1F600, true},   {0x20000, true},
      {0x2A6DF, true}, {0xE0001, false}, {0x10FFFF, false}, {0x110000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrint(c.rune), c.want) << std::hex << static_cast<uint32_t>(c.rune);
  }
}

TEST(IsSpaceTest, FixedList) {
  const char32_t spaces[] = {U'\t',  U'\n',  U'\v',  U'\f',  U'\r',  U' ',   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t r : spaces) {
    EXPECT_TRUE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
  // Mostly direct neighbours of the accepted ranges: 0x08 and 0x0E around tab to carriage return,
  // 0x1FFF and 0x200B around 0x2000..0x200A, 0x2027 and 0x202A around the two separators.
  const char32_t others[] = {0,      0x08,   0x0E,   0x1F,   U'a',   0x84,   0x9F,
                             0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A, 0xFEFF, 0x110000};
  for (char32_t r : others) {
    EXPECT_FALSE(IsSpace(r)) << std::hex << static_cast<uint32_t>(r);
  }
}

// Checks both mappings on the same character, since folding is not simply the reverse of
// upper-casing.
TEST(CaseMappingTest, ToUpperAndSimpleFold) {
  struct Case {
    char32_t rune;
    char32_t upper;
    char32_t fold;
  };
  // The micro sign shows the difference: it folds to U+03BC, another character, although it is
  // lower case already. U+017F and U+0131 have ASCII upper cases, and the Kelvin sign folds to an
  // ASCII k, so results can cross the 0x80 limit that the functions branch on. A value above
  // U+10FFFF comes back unchanged.
  const Case cases[] = {
      {U'a', U'A', U'a'},          {U'Z', U'Z', U'z'},
      {U'0', U'0', U'0'},          {0xB5, 0x39C, 0x3BC},  // micro sign
      {0xDF, 0xDF, 0xDF},                                 // sharp s: no one-to-one upper case
      {0xE9, 0xC9, 0xE9},                                 // e acute
      {0xC9, 0xC9, 0xE9},          {0xFF, 0x178, 0xFF},   // y diaeresis
      {0x100, 0x100, 0x101},                              // alternating upper/lower pairs
      {0x101, 0x100, 0x101},       {0x12F, 0x12E, 0x12F},
      {0x130, 0x130, 0x130},   // dotted capital I folds only fully
      {0x131, U'I', 0x131},    // dotless i
      {0x17F, U'S', U's'},     // long s
      {0x1C5, 0x1C4, 0x1C6},   // title-case digraph
      {0x3C2, 0x3A3, 0x3C3},   // final sigma
      {0x1E9E, 0x1E9E, 0xDF},  // capital sharp s (status S)
      {0x212A, 0x212A, U'k'},  // Kelvin sign
      {0x2C65, 0x23A, 0x2C65},     {0x10428, 0x10400, 0x10428},
      {0x10400, 0x10400, 0x10428}, {0x1E922, 0x1E900, 0x1E922},
      {0x4E00, 0x4E00, 0x4E00},    {0x110000, 0x110000, 0x110000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUpper(c.rune), c.upper) << std::hex << static_cast<uint32_t>(c.rune);
    EXPECT_EQ(SimpleFold(c.rune), c.fold) << std::hex << static_cast<uint32_t>(c.rune);
  }
}

// Checks the mapping on whole texts, where ASCII runs and decoded characters alternate and lengths
// may change.
TEST(ToUpperTextTest, MapsCharactersAndReplacesInvalidBytes) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // The literal "a\xff" is split before the b because a hexadecimal escape would take the b as a
  // further digit. The encoded surrogate ED A0 80 gives three replacement characters, one for each
  // byte, since the decoder steps by 1 after an error; the cut-off E2 82 gives two for the same
  // reason.
  const Case cases[] = {
      {"", ""},
      {"abc-xyz 019", "ABC-XYZ 019"},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
      {"a\xff"
       "b",
       "A\xef\xbf\xbd"
       "B"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},
      {"\xc5\xbftun", "STUN"},  // long s becomes one byte shorter
      {"\xc3\x9f", "\xc3\x9f"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"x\xe2\x82", "X\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUpper(c.input), c.want) << testing::PrintToString(c.input);
  }
}

TEST(EqualFoldTest, ComparesAfterSimpleFolding) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool want;
  };
  // Folding maps one character to one, so sharp s equals capital sharp s but not "ss". FF and FE
  // compare equal because both decode to U+FFFD, which means that a true result does not promise
  // equal bytes. The rows with a NUL show that it counts as a character.
  const Case cases[] = {
      {"", "", true},
      {"Go", "GO", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"\xc5\xbftun", "STUN", true},  // long s
      {"stun", "\xc5\xbfTUN", true},
      {"\xe2\x84\xaa", "k", true},  // Kelvin sign
      {"K", "\xe2\x84\xaa", true},
      {"\xe2\x84\xaa", "\xe2\x84\xaa", true},
      {"\xc3\xa9", "\xc3\x89", true},
      {"\xc3\xa9", "e", false},
      {"\xcf\x82", "\xce\xa3", true},  // final sigma and capital sigma
      {"\xcf\x82", "\xcf\x83", true},
      {"\xc3\x9f", "ss", false},  // only one-to-one folding
      {"\xe1\xba\x9e", "\xc3\x9f", true},
      {"a\xff", "A\xff", true},  // invalid bytes compare as U+FFFD
      {"\xff", "\xfe", true},
      {"\xff", "\xef\xbf\xbd", true},
      {"\xff", "x", false},
      {std::string_view("a\0", 2), std::string_view("A\0", 2), true},
      {std::string_view("a\0", 2), "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want)
        << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
    // The comparison must not depend on the order of its arguments, which matters where one side
    // has the longer encoding.
    EXPECT_EQ(EqualFold(c.b, c.a), c.want)
        << testing::PrintToString(c.b) << " vs " << testing::PrintToString(c.a);
  }
}

// Checks trimming from both ends, with spaces of one to three bytes and with broken sequences
// beside them.
TEST(TrimSpaceTest, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // "a\xc2\xa0" has a printable first byte only, so the short cut must not apply. In " x\xa0" the
  // last byte is the same as the second half of U+00A0, but no C2 stands before it, so it stays. A
  // NUL between spaces is kept as well, being no white space.
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"abc", "abc"},
      {"  a b  ", "a b"},
      {"a\xc2\xa0", "a"},                                          // printable first, space last
      {"\x7f", "\x7f"},                                            // DEL is not a space
      {"\xc2\xa0x\xc2\xa0", "x"},                                  // U+00A0
      {"\xe3\x80\x80x\xe2\x80\xa8", "x"},                          // U+3000, U+2028
      {"\xc2\x85\xe1\x9a\x80x y\xe2\x81\x9f", "x y"},              // U+0085, U+1680, U+205F
      {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},  // U+200B is not space
      {" \xff ", "\xff"},
      {" x\xa0", "x\xa0"},  // a lone continuation byte is not U+00A0
      {"\xa0", "\xa0"},
      {" \xc2", "\xc2"},
      {std::string_view(" \0 ", 3), std::string_view("\0", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpace(c.input), c.want) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace qm::text
