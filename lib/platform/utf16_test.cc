/*
 * Checks the conversion from UTF-8 to UTF-16, whole and in pieces, and the count of UTF-16 units.
 * One table of texts and expected results feeds three tests, which differ only in how they cut the
 * input, so cutting must not change the output. The remaining tests look at the state between
 * calls: what is held back, what comes out at once and what Finish makes of an unfinished
 * sequence.
 */
#include "lib/platform/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

// Every text of the table is checked whole and cut at every position (and
// in single bytes): the console must show the same characters however the
// output's buffer happened to cut them.
struct Case {
  // Printed when a case fails, as the text itself may hold bytes that cannot be shown.
  const char* name;
  std::string utf8;
  std::u16string want;
};

std::u16string Whole(const std::string& s) {
  Utf8ToUtf16 conv;
  std::u16string out;
  conv.Convert(s, out);
  conv.Finish(out);
  return out;
}

const std::vector<Case>& Cases() {
  // Literals are split where a hex digit follows an escape: in "\x9C" "bersicht" the b and e would
  // otherwise be read as part of the escape.
  static const std::vector<Case> cases = {
      {"ascii", "plain text\n", u"plain text\n"},
      {"two-byte",
       "\xC3\x9C"
       "bersicht caf\xC3\xA9",
       u"\u00DCbersicht caf\u00E9"},
      {"three-byte", "\xE5\x86\x99\xE7\x9C\x9F", u"\u5199\u771F"},
      {"cyrillic", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", u"\u0424\u043E\u0442\u043E"},
      {"four-byte becomes a surrogate pair", "a\xF0\x9F\x93\xB7z", u"a\U0001F4F7z"},
      {"highest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"lone continuation byte",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"truncated sequence before ASCII",
       "\xE5\x86"
       "A",
       u"\uFFFD\uFFFDA"},
      {"truncated sequence at the end", "ok\xF0\x9F\x93", u"ok\uFFFD\uFFFD\uFFFD"},
      {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"bytes that never start a sequence", "\xF5\xFF\xFE", u"\uFFFD\uFFFD\uFFFD"},
      {"lead byte followed by a lead byte", "\xE5\xE5\x86\x99", u"\uFFFD\u5199"},
      {"written U+FFFD", "\xEF\xBF\xBD", u"\uFFFD"},
      {"empty", "", u""},
  };
  return cases;
}

TEST(Utf8ToUtf16, ConvertsWholeTexts) {
  for (const Case& c : Cases()) EXPECT_EQ(Whole(c.utf8), c.want) << c.name;
}

TEST(Utf8ToUtf16, ASequenceCutBetweenTwoPiecesComesOutWhole) {
  for (const Case& c : Cases()) {
    // The cuts at 0 and at the full size make one piece empty, so these also check that an empty
    // piece changes nothing.
    for (size_t cut = 0; cut <= c.utf8.size(); ++cut) {
      Utf8ToUtf16 conv;
      std::u16string out;
      conv.Convert(std::string_view(c.utf8).substr(0, cut), out);
      conv.Convert(std::string_view(c.utf8).substr(cut), out);
      conv.Finish(out);
      EXPECT_EQ(out, c.want) << c.name << ", cut after byte " << cut;
    }
  }
}

TEST(Utf8ToUtf16, OneByteAtATime) {
  for (const Case& c : Cases()) {
    Utf8ToUtf16 conv;
    std::u16string out;
    // A four-byte sequence fills all three held bytes before its last byte completes it.
    for (char b : c.utf8) conv.Convert(std::string_view(&b, 1), out);
    conv.Finish(out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(Utf8ToUtf16, HoldsOnlyWhatTheNextPieceMayComplete) {
  struct Hold {
    const char* piece;
    std::u16string now;  // what the piece gives before the next one comes
    bool holding;
  };
  // E5 86 can still become a character, so it is held. E0 80 cannot, since E0 needs a second byte
  // from A0 up, so both bytes come out as U+FFFD at once.
  const Hold holds[] = {
      {"x\xE5", u"x", true},
      {"x\xE5\x86", u"x", true},
      {"\xF0\x9F\x93", u"", true},
      {"\xE5\x86\x99", u"\u5199", false},
      {"\xE0\x80", u"\uFFFD\uFFFD", false},  // never valid: out at once
      {"\xED\xA0", u"\uFFFD\uFFFD", false},
      {"\xF4\x90", u"\uFFFD\uFFFD", false},
      {"\xC0", u"\uFFFD", false},
      {"\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
  };
  for (const Hold& h : holds) {
    Utf8ToUtf16 conv;
    std::u16string out;
    conv.Convert(h.piece, out);
    // Finish is not called, so out has only what Convert let go by itself.
    EXPECT_EQ(out, h.now) << h.piece;
    EXPECT_EQ(conv.holding(), h.holding) << h.piece;
  }
}

TEST(Utf8ToUtf16, AHeldSequenceWaitsOverEmptyPiecesAndEndsAsReplacement) {
  Utf8ToUtf16 conv;
  std::u16string out;
  // C3 is held over the empty piece, then joined with A9 to give U+00E9.
  conv.Convert("caf\xC3", out);
  conv.Convert("", out);
  EXPECT_EQ(out, u"caf");
  conv.Convert("\xA9!", out);
  EXPECT_EQ(out, u"caf\u00E9!");
  conv.Convert("\xE7\x9C", out);
  conv.Finish(out);  // the run ended inside a character
  EXPECT_EQ(out, u"caf\u00E9!\uFFFD\uFFFD");
  EXPECT_FALSE(conv.holding());
}

TEST(Utf16Length, CountsUnitsNotBytes) {
  struct Count {
    std::string utf8;
    size_t units;
  };
  // F0 9F 93 B7 is one character above U+FFFF and counts 2, a surrogate pair. C3 9C 80 also counts
  // 2: one character, and one U+FFFD for the stray 80.
  const Count counts[] = {
      {"C:\\x", 4}, {"\xE5\x86\x99", 1}, {"\xF0\x9F\x93\xB7", 2}, {"\xC3\x9C\x80", 2}, {"", 0},
  };
  for (const Count& c : counts) EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.utf8;
}

}  // namespace
}  // namespace qm::platform
