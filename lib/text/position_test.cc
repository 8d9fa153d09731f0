#include "lib/text/position.h"

#include <gtest/gtest.h>

#include <string>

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

// Line feeds are counted 64 bytes at a time, in four sets of lanes summed
// every 255 steps, then 16 at a time, then byte by byte: every length around
// those steps, and texts of nothing but line feeds, where every lane fills.
TEST(Position, CountLinesAtEveryLength) {
  for (size_t n : {0,  1,   15,  16,    17,    31,    33,    63,    64,    65,    79,
                   80, 127, 129, 16319, 16320, 16321, 16335, 16336, 16337, 32641, 70000}) {
    std::string feeds(n, '\n');
    EXPECT_EQ(CountLines(feeds), n);
    std::string mixed;
    size_t want = 0;
    for (size_t i = 0; i < n; ++i) {
      bool lf = i % 3 == 0;
      mixed.push_back(lf ? '\n' : 'x');
      want += lf ? 1 : 0;
    }
    EXPECT_EQ(CountLines(mixed), want) << n;
  }
}

}  // namespace
}  // namespace qm::text
