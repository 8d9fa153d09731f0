#include "lib/protocol/deviceid.h"

#include <algorithm>
#include <span>

#include "lib/protocol/luhn.h"
#include "lib/text/base32.h"
#include "lib/text/format.h"
#include "lib/text/unicode.h"

namespace qm::protocol {
namespace {

constexpr size_t kLetters = 52;         // base-32 letters of 32 bytes, padding dropped
constexpr size_t kCheckedLetters = 56;  // with a check letter after every 13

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
    // The check alphabet is the base-32 alphabet, so this cannot fail.
    letters[g * 14 + 13] = kLuhnBase32.Generate(group).value;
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
