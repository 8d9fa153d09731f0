#include "lib/text/base32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::text {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The RFC 4648 test vectors cover every padding length.
struct Vector {
  std::string_view plain;
  std::string_view encoded;
};
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "MY======"},
    {"fo", "MZXQ===="},
    {"foo", "MZXW6==="},
    {"foob", "MZXW6YQ="},
    {"fooba", "MZXW6YTB"},
    {"foobar", "MZXW6YTBOI======"},
};

TEST(Base32Test, EncodesAndDecodesStandardVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(Base32Encode(Bytes(v.plain)), v.encoded) << v.plain;
    Result<std::vector<uint8_t>> r = Base32Decode(v.encoded);
    EXPECT_FALSE(r.error) << v.encoded << ": " << r.error.message();
    EXPECT_EQ(r.value, Bytes(v.plain)) << v.encoded;
  }
}

TEST(Base32Test, AppendKeepsExistingText) {
  std::string out = "x:";
  AppendBase32(out, Bytes("fo"));
  EXPECT_EQ(out, "x:MZXQ====");
}

TEST(Base32Test, IgnoresUnusedLowBitsOfLastLetter) {
  // Z differs from Y only in the two bits that do not reach a whole byte.
  Result<std::vector<uint8_t>> r = Base32Decode("MZ======");
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.value, Bytes("f"));
}

TEST(Base32Test, RejectsMalformedText) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"mzxw6ytb", "illegal base32 data at input byte 0"},  // lower case
      {"MZXW6Y0B", "illegal base32 data at input byte 6"},  // digit outside the alphabet
      {std::string_view("MZ\0W6YTB", 8), "illegal base32 data at input byte 2"},
      {"MZ\xffW6YTB", "illegal base32 data at input byte 2"},
      {"MZXW6YTB\n", "illegal base32 data at input byte 8"},
      {"MZXW6YT", "illegal base32 data at input byte 0"},  // last group unpadded
      {"MZXW6YTBOI", "illegal base32 data at input byte 8"},
      {"M=======", "illegal base32 data at input byte 1"},  // padding after one letter
      {"MZX=====", "illegal base32 data at input byte 3"},  // three letters
      {"MZXW6Y==", "illegal base32 data at input byte 6"},  // six letters
      {"MY=", "illegal base32 data at input byte 3"},       // padding too short
      {"MY=A====", "illegal base32 data at input byte 2"},  // letter inside padding
      {"MY====A=", "illegal base32 data at input byte 5"},
      {"MY======MZXW6YTB", "illegal base32 data at input byte 2"},  // padding mid-text
      {"MZXW6YQ==", "illegal base32 data at input byte 8"},         // text after padding
      {"========", "illegal base32 data at input byte 0"},
  };
  for (const Case& c : cases) {
    Result<std::vector<uint8_t>> r = Base32Decode(c.text);
    EXPECT_EQ(r.error.message(), c.error) << c.text;
    EXPECT_TRUE(r.error) << c.text;
  }
}

}  // namespace
}  // namespace qm::text
