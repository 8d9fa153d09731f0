#include "lib/text/position.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::text {

size_t CountLines(std::string_view s) {
  const char* begin = s.data();
  const char* end = begin + s.size();
  size_t n = 0;
#if defined(__SSE2__)
  // A match compares as all ones (-1) in its byte, so subtracting the
  // comparison counts matches per byte lane; lanes are summed before any of
  // them can reach 256.
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - begin >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int i = 0; i < 255 && end - begin >= 16; ++i, begin += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  return n + static_cast<size_t>(std::count(begin, end, '\n'));
}

Position PositionOf(std::string_view input, size_t offset) {
  offset = std::min(offset, input.size());
  std::string_view before = input.substr(0, offset);
  Position p;
  p.line += CountLines(before);
  size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  for (size_t i = line_start; i < offset; ++i) {
    // Continuation bytes of a UTF-8 sequence do not start a character.
    if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) ++p.column;
  }
  return p;
}

std::string LineColumnText(Position p) {
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

}  // namespace qm::text
