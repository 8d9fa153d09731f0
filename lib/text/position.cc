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
  // them can reach 256. Four blocks a step, each into lanes of its own, so
  // the loop costs a few instructions per 64 bytes (this counts every byte
  // that a streamed document's window lets go).
  const __m128i lf = _mm_set1_epi8('\n');
  auto count = [lf](const char* at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lf);
  };
  auto sum = [](__m128i lanes) {
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - begin >= 64) {
    __m128i a = _mm_setzero_si128();
    __m128i b = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    __m128i d = _mm_setzero_si128();
    size_t steps = std::min<size_t>(255, static_cast<size_t>(end - begin) / 64);
    for (size_t i = 0; i < steps; ++i, begin += 64) {
      a = _mm_sub_epi8(a, count(begin));
      b = _mm_sub_epi8(b, count(begin + 16));
      c = _mm_sub_epi8(c, count(begin + 32));
      d = _mm_sub_epi8(d, count(begin + 48));
    }
    n += sum(a) + sum(b) + sum(c) + sum(d);
  }
  if (end - begin >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (; end - begin >= 16; begin += 16) lanes = _mm_sub_epi8(lanes, count(begin));
    n += sum(lanes);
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
