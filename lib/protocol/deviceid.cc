#include "lib/protocol/deviceid.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// the check alphabet).
uint8_t CheckValue(const uint8_t* values) {
  unsigned factor = 1;
  unsigned sum = 0;
  for (size_t i = 0; i < 13; ++i) {
    unsigned addend = factor * values[i];
    factor = factor == 2 ? 1 : 2;
    sum += addend / 32 + addend % 32;
  }
  return static_cast<uint8_t>((32 - sum % 32) % 32);
}

// Reads the canonical form exactly as it is written (63 characters, upper
// case, dashes in place, check letters right) without the general path's
// folding and copies; documents hold identifiers in this form almost always.
// Returns false for anything else, which the general path then handles with
// its messages.
bool DecodeCanonical(std::string_view s, DeviceID& id) {
  if (s.size() != kCheckedLetters + 7) return false;
  uint8_t values[kCheckedLetters];
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (i % 8 == 7) {
      if (c != '-') return false;
      continue;
    }
    int8_t v = kLetterValues[c];
    if (v < 0) return false;
    values[n++] = static_cast<uint8_t>(v);
  }
  for (size_t g = 0; g < 4; ++g) {
    if (CheckValue(values + g * 14) != values[g * 14 + 13]) return false;
  }
  // The first 256 of the 260 bits of the 52 data letters.
  uint64_t acc = 0;
  unsigned bits = 0;
  size_t out = 0;
  for (size_t i = 0; i < kCheckedLetters && out < id.bytes.size(); ++i) {
    if (i % 14 == 13) continue;
    acc = (acc << 5) | values[i];
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      id.bytes[out++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  return true;
}

// Appends the 63 characters of the canonical form of a non-zero identifier.
void AppendCanonical(std::string& out, const DeviceID& id) {
  const size_t start = out.size();
  // The encoding goes into out first (52 letters and "===="), so that the
  // only allocation is out's own growth.
  text::AppendBase32(out, id.bytes);
  char letters[kCheckedLetters];
  for (size_t g = 0; g < 4; ++g) {
    std::string_view group(out.data() + start + g * 13, 13);
    std::copy(group.begin(), group.end(), letters + g * 14);
    uint8_t values[13];
    for (size_t i = 0; i < 13; ++i) {
      values[i] = static_cast<uint8_t>(kLetterValues[static_cast<unsigned char>(group[i])]);
    }
    letters[g * 14 + 13] = text::kBase32Alphabet[CheckValue(values)];
  }
  out.resize(start + kCheckedLetters + 7);
  char* dst = out.data() + start;
  for (size_t i = 0; i < kCheckedLetters; ++i) {
    if (i > 0 && i % 7 == 0) *dst++ = '-';
    *dst++ = letters[i];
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
