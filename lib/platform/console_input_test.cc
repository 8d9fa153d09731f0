/*
 * Replays console sessions, given as lists of UTF-16 reads, through ConsoleInput, and compares the
 * joined text and whether Ctrl+Z ended it. A second test keeps calling Add after the end.
 */
#include "lib/platform/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

// One console session: the reads as ReadConsoleW returns them, and the text
// the program must get.
struct Session {
  const char* name;
  std::vector<std::u16string> reads;
  std::u16string want;
  bool ended;  // by Ctrl+Z, rather than by the console closing
};

std::u16string Type(const Session& s, bool& ended) {
  ConsoleInput in;
  std::u16string out;
  for (const std::u16string& r : s.reads) {
    // Add returns false at Ctrl+Z, so later reads of the session are not offered at all.
    if (!in.Add(r, out)) break;
  }
  // Taken before Finish, which marks the input ended as well; asked afterwards, each session would
  // seem to end by Ctrl+Z.
  ended = in.ended();
  if (!ended) in.Finish(out);
  return out;
}

TEST(ConsoleInput, Sessions) {
  // Literals are split after \x1A where a b follows, since b is a hex digit and would become part
  // of the escape. In the cut pair, D83D waits for DCF7 from the next read and together they form
  // U+1F4F7.
  const Session sessions[] = {
      {"lines end in LF", {u"<a>\r\n", u"</a>\r\n", u"\x1A\r\n"}, u"<a>\n</a>\n", true},
      {"Ctrl+Z ends the input, and what follows it is dropped",
       {u"x\r\n", u"\x1Aignored\r\n", u"never read\r\n"},
       u"x\n",
       true},
      {"Ctrl+Z at once: an empty document", {u"\x1A\r\n"}, u"", true},
      {"Ctrl+Z inside a line is a character",
       {u"a\x1A"
        u"b\r\n"},
       u"a\x1A"
       u"b\n",
       false},
      {"Ctrl+Z after a line cut by the read's end is inside that line",
       {u"abc", u"\x1A\r\n"},
       u"abc\x1A\n",
       false},
      {"Ctrl+Z within one read, at the start of its second line",
       {u"one\r\n\x1A\r\nmore\r\n"},
       u"one\n",
       true},
      {"CR LF cut between two reads", {u"a\r", u"\nb\r\n"}, u"a\nb\n", false},
      {"a CR alone stays", {u"a\rb\r", u"c"}, u"a\rb\rc", false},
      {"a CR at the very end stays", {u"a\r"}, u"a\r", false},
      {"a surrogate pair cut between two reads",
       {u"caf\u00E9 \xD83D", u"\xDCF7\r\n"},
       u"caf\u00E9 \U0001F4F7\n",
       false},
      {"a lone high surrogate at the end goes out for the conversion to replace",
       {u"x\xD83D"},
       u"x\xD83D",
       false},
      {"no input at all", {}, u"", false},
  };
  for (const Session& s : sessions) {
    bool ended = false;
    EXPECT_EQ(Type(s, ended), s.want) << s.name;
    EXPECT_EQ(ended, s.ended) << s.name;
  }
}

TEST(ConsoleInput, TakesNothingOnceEnded) {
  ConsoleInput in;
  std::u16string out;
  EXPECT_TRUE(in.Add(u"a\r\n", out));
  // The line start is remembered from the previous read, so Ctrl+Z as the first unit here ends the
  // input.
  EXPECT_FALSE(in.Add(u"\x1A", out));
  EXPECT_FALSE(in.Add(u"b\r\n", out));
  EXPECT_EQ(out, u"a\n");
}

}  // namespace
}  // namespace qm::platform
