#include "lib/text/position.h"

#include <algorithm>

namespace qm::text {

Position PositionOf(std::string_view input, size_t offset) {
  offset = std::min(offset, input.size());
  std::string_view before = input.substr(0, offset);
  Position p;
  p.line += static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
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
