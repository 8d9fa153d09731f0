#include "lib/protocol/deviceid.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "lib/protocol/luhn.h"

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

}  // namespace
}  // namespace qm::protocol
