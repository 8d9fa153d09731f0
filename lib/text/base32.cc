#include "lib/text/base32.h"

#include <algorithm>
#include <array>

#include "lib/text/format.h"

namespace qm::text {
namespace {

constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeMap() {
  std::array<uint8_t, 256> map{};
  for (uint8_t& v : map) v = kInvalid;
  for (size_t i = 0; i < kBase32Alphabet.size(); ++i) {
    map[static_cast<uint8_t>(kBase32Alphabet[i])] = static_cast<uint8_t>(i);
  }
  return map;
}

constexpr std::array<uint8_t, 256> kDecodeMap = MakeDecodeMap();

Error IllegalData(size_t pos) {
  return Error(
      Format("illegal base32 data at input byte %d", {static_cast<unsigned long long>(pos)}));
}

}  // namespace

void AppendBase32(std::string& out, std::span<const uint8_t> data) {
  size_t start = out.size();
  out.resize(start + Base32EncodedLen(data.size()));
  char* dst = out.data() + start;
  size_t i = 0;
  for (; i < data.size(); i += 5) {
    size_t n = std::min<size_t>(5, data.size() - i);
    uint64_t bits = 0;
    for (size_t k = 0; k < 5; ++k) {
      bits = (bits << 8) | (k < n ? data[i + k] : 0);
    }
    // Letters that carry at least one bit of input; the rest is padding.
    size_t letters = (n * 8 + 4) / 5;
    for (size_t k = 0; k < 8; ++k) {
      dst[k] = k < letters ? kBase32Alphabet[(bits >> (35 - 5 * k)) & 31] : '=';
    }
    dst += 8;
  }
}

std::string Base32Encode(std::span<const uint8_t> data) {
  std::string out;
  AppendBase32(out, data);
  return out;
}

Result<size_t> Base32Decode(std::string_view text, std::span<uint8_t> out) {
  const size_t len = text.size();
  size_t pos = 0;
  size_t written = 0;
  while (pos < len) {
    const size_t group_start = pos;
    uint64_t bits = 0;
    size_t letters = 0;  // letters in this group before any padding
    bool padded = false;
    while (letters < 8) {
      if (pos == len) return {0, IllegalData(group_start)};  // last group without its padding
      const uint8_t c = static_cast<uint8_t>(text[pos]);
      const size_t rest = len - pos - 1;
      // A "=" can only start the padding that fills the text's last group.
      if (c == '=' && letters >= 2 && rest < 8) {
        const size_t pad = 8 - letters;
        if (rest + 1 < pad) return {0, IllegalData(len)};
        for (size_t k = 1; k < pad; ++k) {
          // Reported at the "=" just before the intruder.
          if (text[pos + k] != '=') return {0, IllegalData(pos + k - 1)};
        }
        // One, three or six letters cannot finish a byte.
        if (letters == 3 || letters == 6) return {0, IllegalData(pos)};
        if (rest + 1 > pad) return {0, IllegalData(pos + pad)};
        pos = len;
        padded = true;
        break;
      }
      const uint8_t v = kDecodeMap[c];
      if (v == kInvalid) return {0, IllegalData(pos)};
      bits = (bits << 5) | v;
      ++letters;
      ++pos;
    }
    bits <<= 5 * (8 - letters);
    // Whole bytes carried by the letters; leftover low bits are dropped.
    const size_t n = padded ? letters * 5 / 8 : 5;
    if (written + n > out.size()) return {0, IllegalData(group_start)};
    for (size_t k = 0; k < n; ++k) {
      out[written++] = static_cast<uint8_t>(bits >> (32 - 8 * k));
    }
  }
  return {written, Error{}};
}

Result<std::vector<uint8_t>> Base32Decode(std::string_view text) {
  Result<std::vector<uint8_t>> r;
  r.value.resize(Base32DecodedMaxLen(text.size()));
  Result<size_t> n = Base32Decode(text, r.value);
  if (n.error) return {{}, n.error};
  r.value.resize(n.value);
  return r;
}

}  // namespace qm::text
