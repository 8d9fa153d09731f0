#include "lib/protocol/deviceid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

#include "lib/protocol/luhn.h"
#include "lib/text/base32.h"
#include "lib/text/format.h"
#include "lib/text/unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::protocol {
namespace {

constexpr size_t kLetters = 52;         // base-32 letters of 32 bytes, padding dropped
constexpr size_t kCheckedLetters = 56;  // with a check letter after every 13

// Layout of the canonical text: 4 groups of 16 bytes (the last one 15), each
// "LLLLLLL-LLLLLLC-" with 13 data letters L and the check letter C. A group's
// 13 letters hold 65 bits, so group g's bits start g bits into byte 8g of
// the identifier.
constexpr size_t kGroupStride = 16;

// One group in numbers: x is the 40 bits spelled by letters 0-6 and a final
// 0, y those spelled by letters 7-12, the check letter and a final 0 (the
// first letter in the top bits). ok (when reading) says that the dashes are
// in place, that every letter is in the alphabet and that the check letter
// is right.
struct GroupBits {
  uint64_t x = 0;
  uint64_t y = 0;
  bool ok = false;
};

#if defined(__SSE2__)

// The 16 bytes of a group are one vector. Lane masks, by byte of the group.
__m128i LaneMask(std::initializer_list<int> lanes) {
  alignas(16) uint8_t m[16] = {};
  for (int i : lanes) m[i] = 0xFF;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// A group's 16 bytes; the last group's 15 are read from its dash before
// (the text ends after them) and given a dash at the end.
__m128i LoadGroup(const uint8_t* p, bool last) {
  if (!last) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i t = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)), 1);
  return _mm_or_si128(t, _mm_and_si128(LaneMask({15}), _mm_set1_epi8('-')));
}

// The group's check sum from its letter values (0 in the dash lanes): every
// second letter (1, 3, 5, 7, 9 and 11, in lanes 1, 3, 5, 8, 10 and 12)
// counts twice with the two base-32 digits of the doubled value added up:
// 2v - 31 for v >= 16, which is 2v + (v >> 4) modulo 32; only the sum modulo
// 32 matters. A lane's total stays below 256 (the values are below 32 when
// the letters are valid, and wrap within their lane when not).
unsigned GroupSum(__m128i v) {
  const __m128i odd = _mm_and_si128(v, LaneMask({1, 3, 5, 8, 10, 12}));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(odd, 4), _mm_set1_epi8(1));
  const __m128i sums = _mm_sad_epu8(_mm_add_epi8(_mm_add_epi8(v, odd), high), _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) +
                               _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// The base-32 alphabet is A-Z (values 0-25) then 2-7 (26-31): a letter's
// value is its byte less ('2' - 26), and less a further ('A' - '2' + 26) for
// A-Z. The byte compares are signed, so bytes from 0x80 up are below all.
constexpr char kDigitOffset = '2' - 26;
constexpr char kLetterOffset = 'A' - kDigitOffset;

GroupBits ReadGroup(const uint8_t* p, bool last) {
  const __m128i t = LoadGroup(p, last);
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(t, _mm_set1_epi8('A' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), t));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(t, _mm_set1_epi8('2' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('7' + 1), t));
  const __m128i dashes = LaneMask({7, 15});
  const __m128i fit = _mm_or_si128(_mm_andnot_si128(dashes, _mm_or_si128(upper, digit)),
                                   _mm_and_si128(dashes, _mm_cmpeq_epi8(t, _mm_set1_epi8('-'))));
  __m128i v = _mm_sub_epi8(_mm_sub_epi8(t, _mm_set1_epi8(kDigitOffset)),
                           _mm_and_si128(upper, _mm_set1_epi8(kLetterOffset)));
  v = _mm_andnot_si128(dashes, v);
  const bool ok = _mm_movemask_epi8(fit) == 0xFFFF && GroupSum(v) % 32 == 0;
  // Pack the 5-bit lanes (lane 0 first) into 40 bits per half: pairs of
  // lanes into 16-bit lanes (the earlier lane is the low byte), pairs of
  // those into 32-bit lanes with a multiply-add, and pairs of those into
  // 64-bit lanes with a widening multiply of the earlier one. The values
  // stay below 2^10 in 16-bit lanes, so the signed multiply-add is exact.
  const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 5), _mm_set1_epi16(0x03E0)),
                                     _mm_srli_epi16(v, 8));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010400));
  const __m128i octs =
      _mm_add_epi64(_mm_mul_epu32(quads, _mm_set1_epi32(1 << 20)), _mm_srli_epi64(quads, 32));
  uint64_t halves[2];
  std::memcpy(halves, &octs, sizeof halves);
  return {halves[0], halves[1], ok};
}

// Writes the 16 bytes of a group (15 for the last) from x and y, whose
// check letter bits are 0.
void WriteGroup(uint64_t x, uint64_t y, bool last, uint8_t* p) {
  // The inverse of ReadGroup's packing: each number into two 20-bit halves
  // in 32-bit lanes, those into 10-bit halves in 16-bit lanes, and those into
  // bytes, the earlier half always in the lower lane.
  const __m128i octs = _mm_set_epi64x(static_cast<int64_t>(y), static_cast<int64_t>(x));
  const __m128i quads = _mm_or_si128(
      _mm_srli_epi64(octs, 20), _mm_slli_epi64(_mm_and_si128(octs, _mm_set1_epi64x(0xFFFFF)), 32));
  const __m128i pairs = _mm_or_si128(
      _mm_srli_epi32(quads, 10), _mm_slli_epi32(_mm_and_si128(quads, _mm_set1_epi32(0x3FF)), 16));
  const __m128i v = _mm_or_si128(_mm_srli_epi16(pairs, 5),
                                 _mm_slli_epi16(_mm_and_si128(pairs, _mm_set1_epi16(31)), 8));
  const unsigned check = (32 - GroupSum(v) % 32) % 32;
  __m128i t = _mm_sub_epi8(
      _mm_add_epi8(v, _mm_set1_epi8('A')),
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(25)), _mm_set1_epi8(kLetterOffset)));
  // Lane 7 holds value 0, so A, which turns into the dash; lanes 14 and 15
  // take the check letter and the dash.
  t = _mm_xor_si128(t, _mm_and_si128(LaneMask({7}), _mm_set1_epi8('A' ^ '-')));
  t = _mm_insert_epi16(t, static_cast<uint8_t>(text::kBase32Alphabet[check]) | ('-' << 8), 7);
  if (!last) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), t);
    return;
  }
  // The text ends after the last group's 15 bytes: write them from the
  // dash before, which the group before wrote already.
  t = _mm_or_si128(_mm_slli_si128(t, 1), _mm_and_si128(LaneMask({0}), _mm_set1_epi8('-')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p - 1), t);
}

#else

// The values of the base-32 letters, kNotALetter for every other byte.
constexpr uint8_t kNotALetter = 0xFF;
constexpr std::array<uint8_t, 256> MakeLetterValues() {
  std::array<uint8_t, 256> t{};
  t.fill(kNotALetter);
  for (size_t i = 0; i < text::kBase32Alphabet.size(); ++i) {
    t[static_cast<unsigned char>(text::kBase32Alphabet[i])] = static_cast<uint8_t>(i);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kLetterValues = MakeLetterValues();

// What letter value v adds to the group's check sum modulo 32 at an odd
// place of the group (every second letter counts twice, with the two base-32
// digits of the doubled value added up): 2v below 16, else 1 + (2v - 32).
unsigned Doubled(unsigned v) {
  return v < 16 ? 2 * v : 2 * v - 31;
}

// Letter k of a group (k = 13 is the check letter) is at byte k + k / 7.
GroupBits ReadGroup(const uint8_t* p, bool last) {
  GroupBits r;
  r.ok = p[7] == '-' && (last || p[15] == '-');
  unsigned sum = 0;
  for (size_t k = 0; k < 14; ++k) {
    const uint8_t v = kLetterValues[p[k + k / 7]];
    r.ok = r.ok && v != kNotALetter;
    sum += k % 2 == 1 && k < 13 ? Doubled(v % 32) : v;
    uint64_t& bits = k < 7 ? r.x : r.y;
    bits = (bits << 5) | v;
  }
  r.x <<= 5;
  r.y <<= 5;
  r.ok = r.ok && sum % 32 == 0;
  return r;
}

void WriteGroup(uint64_t x, uint64_t y, bool last, uint8_t* p) {
  unsigned sum = 0;
  for (size_t k = 0; k < 13; ++k) {
    const unsigned v = k < 7 ? (x >> (35 - 5 * k)) % 32 : (y >> (35 - 5 * (k - 7))) % 32;
    p[k + k / 7] = static_cast<uint8_t>(text::kBase32Alphabet[v]);
    sum += k % 2 == 1 ? Doubled(v) : v;
  }
  p[14] = static_cast<uint8_t>(text::kBase32Alphabet[(32 - sum % 32) % 32]);
  p[7] = '-';
  if (!last) p[15] = '-';
}

#endif

// 8 bytes as a big-endian number and back. On little-endian hosts GCC turns
// the swap into one instruction; memcpy is one unaligned load or store.
uint64_t BigEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  v = ((v & 0x00FF00FF00FF00FF) << 8) | ((v >> 8) & 0x00FF00FF00FF00FF);
  v = ((v & 0x0000FFFF0000FFFF) << 16) | ((v >> 16) & 0x0000FFFF0000FFFF);
  return (v << 32) | (v >> 32);
}

uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return BigEndian(v);
}

void StoreBigEndian64(uint64_t v, uint8_t* p) {
  v = BigEndian(v);
  std::memcpy(p, &v, sizeof v);
}

// Reads the canonical form exactly as it is written (63 characters, upper
// case, dashes in place, check letters right) without the general path's
// folding and copies; documents hold identifiers in this form almost always.
// Returns false for anything else, which the general path then handles with
// its messages. id is only written once every check has passed.
bool DecodeCanonical(std::string_view s, DeviceID& id) {
  if (s.size() != kCheckedLetters + 7) return false;
  const auto* text = reinterpret_cast<const uint8_t*>(s.data());
  std::array<uint8_t, 32> bytes;
  bool ok = true;
  // The last g bits of the groups before group g, which begin byte 8g.
  uint64_t carry = 0;
  for (size_t g = 0; g < 4; ++g) {
    const GroupBits r = ReadGroup(text + g * kGroupStride, g == 3);
    ok = ok && r.ok;
    // head is the group's first 64 bits and low its 65th. The group's first
    // 64 - g bits complete bytes 8g..8g+7 after the carry, and its last
    // g + 1 bits carry into the next group's bytes (the 4 bits that the last
    // group carries out are the ones the encoding drops).
    const uint64_t head = (r.x << 24) | (r.y >> 11);
    const uint64_t low = (r.y >> 10) & 1;
    StoreBigEndian64(g == 0 ? head : (carry << (64 - g)) | (head >> g), bytes.data() + 8 * g);
    carry = ((head & ((uint64_t{1} << g) - 1)) << 1) | low;
  }
  if (!ok) return false;
  id.bytes = bytes;
  return true;
}

// Appends the 63 characters of the canonical form of a non-zero identifier:
// the 52 letters of the base-32 encoding (padding dropped; the last letter
// filled with zero bits), a check letter after every 13 and a dash after
// every 7 letters, straight into out.
void AppendCanonical(std::string& out, const DeviceID& id) {
  const size_t start = out.size();
  out.resize(start + kCheckedLetters + 7);
  auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
  for (size_t g = 0; g < 4; ++g) {
    // The group's 65 bits start g bits into byte 8g: head holds the first
    // 64, and the 65th (low) is bit g (from the top) of the byte after,
    // which the last group lacks (the zero fill). Letters 0-6 are head's top
    // 35 bits, letters 7-12 its other 29 and low.
    const unsigned next = g < 3 ? id.bytes[8 * g + 8] : 0u;
    const uint64_t head = (LoadBigEndian64(id.bytes.data() + 8 * g) << g) | (next >> (8 - g));
    const uint64_t low = (next >> (7 - g)) & 1;
    WriteGroup((head >> 24) & ~uint64_t{31}, (((head & 0x1FFFFFFF) << 1) | low) << 10, g == 3,
               dst + g * kGroupStride);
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
  // Half the identifiers written are the zero one; four words OR-ed together
  // tell that without the call that comparing the arrays costs.
  uint64_t words[4];
  std::memcpy(words, v.bytes.data(), sizeof words);
  if ((words[0] | words[1] | words[2] | words[3]) == 0) return;
  AppendCanonical(out, v);
}

Error UnmarshalText(DeviceID& v, std::string_view text) {
  if (DecodeCanonical(text, v)) return Error{};
  // Documents leave most optional identifiers empty; spare those the copies.
  if (text.empty()) {
    v = ZeroDeviceID;
    return Error{};
  }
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
