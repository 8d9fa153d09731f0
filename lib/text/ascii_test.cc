#include "lib/text/ascii.h"

#include <string_view>

#include <gtest/gtest.h>

namespace qm::text {
namespace {

// Every byte: only the 22 hexadecimal digits have a value, only the 26 upper-
// and lower-case letters change case, and bytes above 0x7F (parts of UTF-8
// characters) are never touched.
TEST(AsciiTest, EveryByte) {
  constexpr std::string_view kLowerHex = "0123456789abcdef";
  constexpr std::string_view kUpperHex = "0123456789ABCDEF";
  constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    int hex = -1;
    if (size_t at = kLowerHex.find(c); at != std::string_view::npos) hex = static_cast<int>(at);
    if (size_t at = kUpperHex.find(c); at != std::string_view::npos) hex = static_cast<int>(at);
    EXPECT_EQ(HexDigitValue(c), hex) << i;

    char lower = c;
    char upper = c;
    if (size_t at = kUpper.find(c); at != std::string_view::npos) lower = kLower[at];
    if (size_t at = kLower.find(c); at != std::string_view::npos) upper = kUpper[at];
    EXPECT_EQ(AsciiLower(c), lower) << i;
    EXPECT_EQ(AsciiUpper(c), upper) << i;
  }
}

TEST(AsciiTest, EqualFoldAscii) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"UTF-8", "utf-8", true},
      {"Infinity", "iNFINITY", true},
      {"PATH", "Path", true},
      {"utf-8", "utf-8 ", false},
      {"utf8", "utf-8", false},
      {"@", "`", false},  // the bytes just outside A-Z and a-z
      {"[", "{", false},
      {"\xc3\x89", "\xc3\xa9", false},  // É and é: only ASCII folds
      {std::string_view("a\0", 2), std::string_view("A\0", 2), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFoldAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualFoldAscii(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace qm::text
