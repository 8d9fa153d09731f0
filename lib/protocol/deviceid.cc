#include "lib/protocol/deviceid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "lib/protocol/luhn.h"
#include "lib/text/base32.h"
#include "lib/text/format.h"
#include "lib/text/unicode.h"

namespace qm::protocol {
namespace {

constexpr size_t kLetters = 52;         // base-32 letters of 32 bytes, padding dropped
constexpr size_t kCheckedLetters = 56;  // with a check letter after every 13

// The values of the base-32 letters, -1 for every other byte.
constexpr std::array<int8_t, 256> MakeLetterValues() {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) t['2' + i] = static_cast<int8_t>(26 + i);
  return t;
}
constexpr std::array<int8_t, 256> kLetterValues = MakeLetterValues();

// The check letter's value for 13 letter values (the base-32 alphabet is also
// the check alphabet). Every second value counts twice, its digits in base 32
// added up: 2v below 32 is one digit, otherwise 1 and 2v - 32.
uint8_t CheckValue(const uint8_t* values) {
  unsigned sum = 0;
  for (size_t i = 0; i < 13; ++i) {
    const unsigned v = values[i];
    sum += i % 2 == 0 ? v : 2 * v - 31 * (v >> 4);
  }
  return static_cast<uint8_t>((32 - sum % 32) % 32);
}

// Reads the canonical form exactly as it is written (63 characters, upper
// case, dashes in place, check letters right) without the general path's
// folding and copies; documents hold identifiers in this form almost always.
// Returns false for anything else, which the general path then handles with
// its messages. The loops have fixed bounds so that they unroll; id is only
// written once every check has passed.
bool DecodeCanonical(std::string_view s, DeviceID& id) {
  if (s.size() != kCheckedLetters + 7) return false;
  for (size_t i = 7; i < s.size(); i += 8) {
    if (s[i] != '-') return false;
  }
  uint8_t values[kCheckedLetters];
  int bad = 0;  // negative once any letter is not in the alphabet
  for (size_t i = 0; i < kCheckedLetters; ++i) {
    const int8_t v = kLetterValues[static_cast<unsigned char>(s[i + i / 7])];
    bad |= v;
    values[i] = static_cast<uint8_t>(v);
  }
  if (bad < 0) return false;
  uint8_t letters[kLetters];  // the data letters without the check letters
  for (size_t g = 0; g < 4; ++g) {
    if (CheckValue(values + g * 14) != values[g * 14 + 13]) return false;
    std::memcpy(letters + g * 13, values + g * 14, 13);
  }
  // Eight letters carry five bytes; the last four letters carry two bytes
  // and four bits that are dropped.
  for (size_t j = 0; j < 7; ++j) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k) {
      bits = (bits << 5) | (j * 8 + k < kLetters ? letters[j * 8 + k] : 0u);
    }
    for (size_t b = 0; b < 5 && j * 5 + b < id.bytes.size(); ++b) {
      id.bytes[j * 5 + b] = static_cast<uint8_t>(bits >> (32 - 8 * b));
    }
  }
  return true;
}

// Appends the 63 characters of the canonical form of a non-zero identifier:
// the 52 letters of the base-32 encoding (padding dropped; the last letter
// filled with zero bits), a check letter after every 13 and a dash after
// every 7 letters.
void AppendCanonical(std::string& out, const DeviceID& id) {
  uint8_t values[kLetters];
  for (size_t j = 0; j < 7; ++j) {
    uint64_t bits = 0;
    for (size_t b = 0; b < 5; ++b) {
      bits = (bits << 8) | (j * 5 + b < id.bytes.size() ? id.bytes[j * 5 + b] : 0u);
    }
    for (size_t k = 0; k < 8 && j * 8 + k < kLetters; ++k) {
      values[j * 8 + k] = static_cast<uint8_t>((bits >> (35 - 5 * k)) & 31);
    }
  }
  char letters[kCheckedLetters];
  for (size_t g = 0; g < 4; ++g) {
    for (size_t i = 0; i < 13; ++i) letters[g * 14 + i] = text::kBase32Alphabet[values[g * 13 + i]];
    letters[g * 14 + 13] = text::kBase32Alphabet[CheckValue(values + g * 13)];
  }
  const size_t start = out.size();
  out.resize(start + kCheckedLetters + 7);
  char* dst = out.data() + start;
  for (size_t c = 0; c < 8; ++c) {
    std::memcpy(dst + c * 8, letters + c * 7, 7);
    if (c < 7) dst[c * 8 + 7] = '-';
  }
}

}  // namespace

std::string ShortID::String() const {
  if (value == 0) return "";
  std::array<uint8_t, 8> be;
  for (size_t i = 0; i < 8; ++i) be[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  std::string s = text::Base32Encode(be);
  s.resize(7);
  return s;
}

std::string DeviceID::String() const {
  std::string out;
  out.reserve(kCheckedLetters + 7);
  MarshalText(*this, out);
  return out;
}

int DeviceID::Compare(const DeviceID& other) const {
  int c = std::memcmp(bytes.data(), other.bytes.data(), bytes.size());
  return (c > 0) - (c < 0);
}

ShortID DeviceID::Short() const {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[i];
  return ShortID{v};
}

void MarshalText(const DeviceID& v, std::string& out) {
  if (v == ZeroDeviceID) return;
  AppendCanonical(out, v);
}

Error UnmarshalText(DeviceID& v, std::string_view text) {
  if (DecodeCanonical(text, v)) return Error{};
  std::string_view id = text;
  while (!id.empty() && id.front() == '=') id.remove_prefix(1);
  while (!id.empty() && id.back() == '=') id.remove_suffix(1);
  std::string folded = text::ToUpper(id);
  Untypeoify(folded);
  Unchunkify(folded);

  switch (folded.size()) {
    case 0:
      v = ZeroDeviceID;
      return Error{};
    case kCheckedLetters: {
      Result<std::string> bare = Unluhnify(folded);
      if (bare.error) return bare.error;
      folded = std::move(bare.value);
      break;
    }
    case kLetters:
      break;
    default:
      return Error(text::Format("%q: device ID invalid: incorrect length", {text}));
  }

  // The 52 letters hold 260 bits; the low four bits of the last letter are
  // dropped by the decoder.
  folded += "====";
  std::array<uint8_t, 35> decoded;
  Result<size_t> n = text::Base32Decode(folded, decoded);
  if (n.error) return n.error;
  // A text whose last group closes with "==" decodes to fewer than 32 bytes;
  // the bytes it does not reach keep their old value.
  std::copy_n(decoded.begin(), std::min<size_t>(n.value, v.bytes.size()), v.bytes.begin());
  return Error{};
}

}  // namespace qm::protocol
