#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::text {

// Where a byte stands in a text, as people count: lines from 1, and columns
// from 1 in characters (UTF-8 sequences count once; a byte that is not UTF-8
// counts as one).
struct Position {
  size_t line = 1;
  size_t column = 1;
};

// The number of line feeds in s; it runs over whole inputs (the streaming XML
// reader counts every byte that leaves its window), so 16 bytes at a time
// where SSE2 is there (every x86-64).
size_t CountLines(std::string_view s);

// The position of input[offset] (offset may be input.size(): just past the
// end). It scans the text up to there, so callers ask only when they report
// an error, never while reading.
Position PositionOf(std::string_view input, size_t offset);

// "line L, column C".
std::string LineColumnText(Position p);

}  // namespace qm::text
