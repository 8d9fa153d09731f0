#include "lib/text/position.h"

#include <gtest/gtest.h>

namespace qm::text {
namespace {

TEST(Position, CountsLinesAndCharactersFromOne) {
  struct Case {
    std::string_view input;
    size_t offset;
    size_t line, column;
  } cases[] = {
      {"", 0, 1, 1},          {"abc", 0, 1, 1},
      {"abc", 2, 1, 3},       {"abc", 3, 1, 4},  // just past the end
      {"a\nbc", 2, 2, 1},     {"a\nbc\n", 5, 3, 1},
      {"a\r\nb", 3, 2, 1},    {"\xc3\xa4\xc3\xb6x", 4, 1, 3},  // two characters of two bytes each
      {"\xff\xfex", 2, 1, 3},  // bytes that are not UTF-8 count one each
      {"ab", 10, 1, 3},        // past the end: the end
  };
  for (const Case& c : cases) {
    Position p = PositionOf(c.input, c.offset);
    EXPECT_EQ(p.line, c.line) << c.input << " @" << c.offset;
    EXPECT_EQ(p.column, c.column) << c.input << " @" << c.offset;
  }
  EXPECT_EQ(LineColumnText({301, 17}), "line 301, column 17");
}

}  // namespace
}  // namespace qm::text
