#include "lib/protocol/deviceid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "lib/protocol/luhn.h"
#include "lib/text/base32.h"

namespace qm::protocol {
namespace {

constexpr std::string_view kAlphabetQuoted = "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567\"";

// The identifier whose bytes are 0x00, 0x01, ..., 0x1F.
DeviceID Example() {
  DeviceID id;
  for (size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<uint8_t>(i);
  return id;
}
constexpr std::string_view kExample =
    "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG";
constexpr std::string_view kExampleChecked =
    "AAAQEAYEAUDAOBCAJBIFQYDIOB4BIBCEQTCQKRMFYXYDENBWHA5DYPQG";
constexpr std::string_view kExampleBare = "AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPQ";

DeviceID Filled(uint8_t b) {
  DeviceID id;
  id.bytes.fill(b);
  return id;
}

TEST(LuhnTest, GenerateAndGroupingHelpers) {
  Result<char> check = kLuhnBase32.Generate("ABCDEFGHIJKLM");
  EXPECT_FALSE(check.error);
  EXPECT_EQ(check.value, 'O');
  EXPECT_EQ(kLuhnBase32.Generate("ABc").error.message(),
            std::string("Digit 'c' not valid in alphabet ") + std::string(kAlphabetQuoted));

  Result<std::string> checked = Luhnify(kExampleBare);
  EXPECT_FALSE(checked.error);
  EXPECT_EQ(checked.value, kExampleChecked);
  Result<std::string> bare = Unluhnify(kExampleChecked);
  EXPECT_FALSE(bare.error);
  EXPECT_EQ(bare.value, kExampleBare);
  EXPECT_EQ(Unluhnify("ABC").error.message(), "\"ABC\": unsupported string length 3");

  EXPECT_EQ(Chunkify(kExampleChecked), kExample);
  std::string s = "A-B C\tD-- ";
  Unchunkify(s);
  EXPECT_EQ(s, "ABC\tD");
  s = "0189a";
  Untypeoify(s);
  EXPECT_EQ(s, "OIB9a");
}

TEST(DeviceIDTest, WritesCanonicalForm) {
  EXPECT_EQ(Example().String(), kExample);
  std::string out = "id=";
  MarshalText(Example(), out);
  EXPECT_EQ(out, std::string("id=") + std::string(kExample));

  EXPECT_EQ(ZeroDeviceID.String(), "");
  out = "id=";
  MarshalText(ZeroDeviceID, out);
  EXPECT_EQ(out, "id=");

  // Other contents survive the round trip through the text form.
  for (DeviceID id : {Filled(0xFF), Filled(0x80), Filled(0x01)}) {
    DeviceID back;
    EXPECT_FALSE(UnmarshalText(back, id.String())) << id.String();
    EXPECT_EQ(back, id) << id.String();
  }
}

TEST(DeviceIDTest, ReadsForgivingSpellings) {
  const std::string_view texts[] = {
      kExample,
      "aaaqeay-eauda0b-cajbifq-ydiob4b-ibceqtc-qkrmfyx-ydenbwh-a5dypqg",
      "AAAQEAY EAUDAOB CAJBIFQ YDIOB4B IBCEQTC QKRMFYX YDENBWH A5DYPQG",
      kExampleChecked,
      kExampleBare,
      "==AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPQ====",
      "A-A-A-Q EAYEAUDAOB---CAJBIFQYDIOB4BIBCEQTCQKRMFYXYDENBWHA5DYPQG",
      // Lengths count after folding: the two-byte dotless i becomes "I".
      "AAAQEAYEAUDAOCAJB\u0131FQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPQ",
  };
  for (std::string_view text : texts) {
    DeviceID id = Filled(0xAA);
    Error err = UnmarshalText(id, text);
    EXPECT_FALSE(err) << text << ": " << err.message();
    EXPECT_EQ(id, Example()) << text;
  }
}

TEST(DeviceIDTest, ReadsEmptyFormsAsZero) {
  for (std::string_view text : {"", "=", "====", "- -", "==- -=", "  "}) {
    DeviceID id = Example();
    Error err = UnmarshalText(id, text);
    EXPECT_FALSE(err) << text << ": " << err.message();
    EXPECT_EQ(id, ZeroDeviceID) << text;
  }
}

TEST(DeviceIDTest, RejectsInvalidTextAndKeepsValue) {
  std::string example(kExample);
  std::string checked(kExampleChecked);
  std::string bare(kExampleBare);
  auto replace = [](std::string s, size_t pos, std::string_view with) {
    return s.replace(pos, 1, with);
  };
  auto insert = [](std::string s, size_t pos, std::string_view with) {
    return s.insert(pos, with);
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {example + "\n", "\"" + example + "\\n\": device ID invalid: incorrect length"},
      {"\xff", "\"\\xff\": device ID invalid: incorrect length"},
      {"abc", "\"abc\": device ID invalid: incorrect length"},
      // Only "-" and U+0020 are separators; "=" is trimmed only at the ends.
      {insert(checked, 20, "\t"),
       "\"" + insert(checked, 20, "\\t") + "\": device ID invalid: incorrect length"},
      {insert(checked, 30, "="),
       "\"" + insert(checked, 30, "=") + "\": device ID invalid: incorrect length"},
      // A changed check letter; 9 is not folded to a letter.
      {replace(example, 14, "C"), "\"" + replace(checked, 13, "C") + "\": check digit incorrect"},
      {replace(example, 14, "9"), "\"" + replace(checked, 13, "9") + "\": check digit incorrect"},
      {replace(example, 0, "9"), "Digit '9' not valid in alphabet " + std::string(kAlphabetQuoted)},
      // The second group is checked after the first.
      {replace(replace(example, 16, "9"), 14, "C"),
       "\"" + replace(replace(checked, 14, "9"), 13, "C") + "\": check digit incorrect"},
      // An invalid byte folds to U+FFFD, three bytes, whose first byte is
      // then reported as a character.
      {checked.substr(0, 53) + "\xff",
       "Digit '\u00ef' not valid in alphabet " + std::string(kAlphabetQuoted)},
      {replace(bare, 40, "9"), "illegal base32 data at input byte 40"},
      {replace(bare, 10, "="), "illegal base32 data at input byte 10"},
      {bare.substr(0, 51) + "=-", "illegal base32 data at input byte 51"},
  };
  for (const Case& c : cases) {
    DeviceID id = Filled(0x55);
    Error err = UnmarshalText(id, c.text);
    EXPECT_TRUE(err) << c.text;
    EXPECT_EQ(err.message(), c.error) << c.text;
    EXPECT_EQ(id, Filled(0x55)) << c.text;
  }
}

TEST(DeviceIDTest, BareFormHasNoCheckAndIgnoresLowBitsOfLastLetter) {
  // Without its check letters, a text with a wrong check letter is fine.
  std::string bad_check = std::string(kExample).replace(14, 1, "C");
  std::string no_checks;
  for (size_t i = 0, letters = 0; i < bad_check.size(); ++i) {
    if (bad_check[i] == '-') continue;
    if (++letters % 14 != 0) no_checks += bad_check[i];
  }
  DeviceID id;
  EXPECT_FALSE(UnmarshalText(id, no_checks));
  EXPECT_EQ(id, Example());

  // The last letter (Q) carries only the lowest bit of the last byte: Z keeps
  // that bit set, P clears it, and writing gives back Q or A.
  std::string bare(kExampleBare);
  ASSERT_EQ(bare.back(), 'Q');
  bare.back() = 'Z';
  EXPECT_FALSE(UnmarshalText(id, bare));
  EXPECT_EQ(id, Example());
  bare.back() = 'P';
  EXPECT_FALSE(UnmarshalText(id, bare));
  DeviceID expected = Example();
  expected.bytes[31] = 0x1E;
  EXPECT_EQ(id, expected);
  EXPECT_EQ(id.String()[61], 'A');

  // Padding that closes the last group early reaches only 31 bytes; the last
  // byte keeps its value.
  id = Filled(0x55);
  EXPECT_FALSE(UnmarshalText(id, bare.substr(0, 50) + "==-"));
  expected = Example();
  expected.bytes[31] = 0x55;
  EXPECT_EQ(id, expected);
}

TEST(DeviceIDTest, ComparesBytesUnsigned) {
  DeviceID high;
  high.bytes[0] = 0x80;
  DeviceID low;
  low.bytes[0] = 0x7F;
  low.bytes[31] = 0xFF;
  EXPECT_EQ(Example().Compare(Filled(0xFF)), -1);
  EXPECT_EQ(Filled(0xFF).Compare(Example()), 1);
  EXPECT_EQ(Example().Compare(Example()), 0);
  EXPECT_EQ(high.Compare(low), 1);
  EXPECT_EQ(low.Compare(high), -1);
  EXPECT_NE(Example(), Filled(0xFF));
}

TEST(DeviceIDTest, ShortIDAndHash) {
  ShortID s = Example().Short();
  EXPECT_EQ(s.value, 0x0001020304050607u);
  EXPECT_EQ(s.String(), "AAAQEAY");
  EXPECT_EQ(Filled(0xFF).Short().String(), "7777777");
  EXPECT_EQ(ZeroDeviceID.Short().String(), "");

  std::unordered_set<DeviceID> seen{Example(), Filled(0xFF)};
  EXPECT_EQ(seen.count(Example()), 1u);
  EXPECT_EQ(seen.count(ZeroDeviceID), 0u);
}

// The canonical text built from the general helpers: base-32 without the
// padding, check letters, groups of 7.
std::string ReferenceText(const DeviceID& id) {
  std::string bare = text::Base32Encode(id.bytes);
  bare.resize(52);
  Result<std::string> checked = Luhnify(bare);
  EXPECT_FALSE(checked.error);
  return Chunkify(checked.value);
}

// The canonical text of 52 data letters, with right check letters.
std::string TextOfLetters(std::string_view bare) {
  Result<std::string> checked = Luhnify(bare);
  EXPECT_FALSE(checked.error) << bare;
  return Chunkify(checked.value);
}

// Reads text as written (63 bytes: the direct path for the canonical form)
// and with a "=" after it, which the reader trims but which keeps it off
// that path, and expects the same outcome. Returns whether text was read.
bool ReadsAsGeneralPath(const std::string& text) {
  DeviceID direct = Filled(0x5A);
  DeviceID general = Filled(0x5A);
  const Error direct_err = UnmarshalText(direct, text);
  const Error general_err = UnmarshalText(general, text + "=");
  EXPECT_EQ(static_cast<bool>(direct_err), static_cast<bool>(general_err)) << text;
  EXPECT_EQ(direct, general) << text;
  if (direct_err) {
    EXPECT_EQ(direct, Filled(0x5A)) << text;
  }
  return !direct_err;
}

std::vector<DeviceID> SampleIDs() {
  std::vector<DeviceID> ids = {ZeroDeviceID, Filled(0xFF), Filled(0x80), Filled(0x01), Example()};
  // Each single bit, so that every bit crosses the group boundaries alone.
  for (size_t bit = 0; bit < 256; ++bit) {
    DeviceID id;
    id.bytes[bit / 8] = static_cast<uint8_t>(0x80 >> (bit % 8));
    ids.push_back(id);
    for (uint8_t& b : id.bytes) b = static_cast<uint8_t>(~b);
    ids.push_back(id);
  }
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 2000; ++i) {
    DeviceID id;
    for (uint8_t& b : id.bytes) b = static_cast<uint8_t>(rng());
    ids.push_back(id);
  }
  return ids;
}

TEST(DeviceIDTest, CanonicalTextMatchesGeneralHelpers) {
  for (const DeviceID& id : SampleIDs()) {
    const std::string want = ReferenceText(id);
    if (id == ZeroDeviceID) {
      EXPECT_EQ(id.String(), "");
    } else {
      EXPECT_EQ(id.String(), want);
    }
    DeviceID back = Filled(0x33);
    EXPECT_FALSE(UnmarshalText(back, want)) << want;
    EXPECT_EQ(back, id) << want;
    EXPECT_TRUE(ReadsAsGeneralPath(want));
  }
}

TEST(DeviceIDTest, EveryLetterValueAtEveryPlace) {
  const std::string base(kExampleBare);
  for (size_t pos = 0; pos < base.size(); ++pos) {
    for (char letter : text::kBase32Alphabet) {
      std::string bare = base;
      bare[pos] = letter;
      const std::string text = TextOfLetters(bare);
      EXPECT_TRUE(ReadsAsGeneralPath(text)) << text;
      DeviceID id;
      ASSERT_FALSE(UnmarshalText(id, text)) << text;
      // Writing gives the text back, but for the last letter's low four
      // bits, which the 32 bytes do not hold.
      EXPECT_EQ(id.String(), ReferenceText(id)) << text;
      if (pos + 1 < base.size()) {
        EXPECT_EQ(id.String(), text);
      }
    }
  }
  // Of the 32 letters at each check place only the right one reads. The
  // other groups are all A's, whose check letter A is right under any rule
  // that counts a value 0 as 0; so a check rule gone wrong in one group
  // cannot hide behind the others failing.
  for (size_t group = 0; group < 4; ++group) {
    for (size_t shift : {0, 5, 11}) {
      std::string bare(52, 'A');
      for (size_t i = 0; i < 13; ++i) {
        bare[group * 13 + i] = text::kBase32Alphabet[((group * 13 + i) * 7 + shift) % 32];
      }
      const std::string text = TextOfLetters(bare);
      const size_t pos = group * 16 + 14;
      int read = 0;
      for (char letter : text::kBase32Alphabet) {
        std::string changed = text;
        changed[pos] = letter;
        if (ReadsAsGeneralPath(changed)) {
          ++read;
          EXPECT_EQ(letter, text[pos]) << text;
        }
      }
      EXPECT_EQ(read, 1) << text;
    }
  }
}

TEST(DeviceIDTest, EveryByteAtEveryPlaceOfCanonicalText) {
  // Lower case, digits that fold to letters, separators, padding and bytes
  // from 0x80 up all leave the direct path; the outcome must not change.
  // The bases hold every letter at odd and at even places, so that a byte
  // misread as any letter's value goes unnoticed by the check letters
  // somewhere and must be caught by the alphabet check.
  std::vector<std::string> bases = {std::string(kExample), ReferenceText(Filled(0xFF)),
                                    ReferenceText(ZeroDeviceID)};
  for (size_t shift : {0, 1}) {
    std::string bare;
    for (size_t i = 0; i < 52; ++i) bare += text::kBase32Alphabet[(i + shift) % 32];
    bases.push_back(TextOfLetters(bare));
  }
  for (const std::string& text : bases) {
    for (size_t pos = 0; pos < text.size(); ++pos) {
      for (int b = 0; b < 256; ++b) {
        std::string changed = text;
        changed[pos] = static_cast<char>(b);
        ReadsAsGeneralPath(changed);
      }
    }
  }
  // The zero identifier's canonical text is all A's and reads as zero.
  DeviceID id = Example();
  EXPECT_FALSE(
      UnmarshalText(id, "AAAAAAA-AAAAAAA-AAAAAAA-AAAAAAA-AAAAAAA-AAAAAAA-AAAAAAA-AAAAAAA"));
  EXPECT_EQ(id, ZeroDeviceID);
}

TEST(DeviceIDTest, WrongCheckLetterInEachGroup) {
  for (size_t group = 0; group < 4; ++group) {
    std::string text(kExample);
    const size_t pos = group * 16 + 14;
    text[pos] = text[pos] == 'A' ? 'B' : 'A';
    DeviceID id = Filled(0x77);
    const Error err = UnmarshalText(id, text);
    std::string folded = text;
    Unchunkify(folded);
    EXPECT_EQ(err.message(), "\"" + folded + "\": check digit incorrect") << text;
    EXPECT_EQ(id, Filled(0x77));
    // A data letter changed without its check letter fails the same way.
    text = std::string(kExample);
    const size_t data = group * 16 + 3;
    text[data] = text[data] == 'Z' ? 'Y' : 'Z';
    folded = text;
    Unchunkify(folded);
    EXPECT_EQ(UnmarshalText(id, text).message(), "\"" + folded + "\": check digit incorrect");
    EXPECT_EQ(id, Filled(0x77));
  }
}

TEST(DeviceIDTest, WritesAfterExistingText) {
  // The text is appended whatever out holds, including long contents.
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 100u}) {
    std::string out(len, 'x');
    MarshalText(Filled(0xFF), out);
    EXPECT_EQ(out, std::string(len, 'x') + ReferenceText(Filled(0xFF)));
  }
}

}  // namespace
}  // namespace qm::protocol
