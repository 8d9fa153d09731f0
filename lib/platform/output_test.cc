#include "lib/platform/output.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qm::platform {
namespace {

// An output over a string, with a small buffer so that flushes happen.
struct Captured {
  // Declared before out, so it outlives the callback that appends to it.
  std::string sent;
  Output out{16, [this](std::string_view data) {
               sent.append(data);
               return Error();
             }};
};

TEST(Output, WholeLinesWaitForAnOpenResultLineToEnd) {
  Captured c;
  c.out.Write("<a>first</a>\n<pullerMaxPendingKiB>0</");
  c.out.WriteLine("12:00:00 INFO: note\n");
  c.out.WriteLine("12:00:01 INFO: second\n");
  c.out.Write("pullerMaxPendingKiB");
  c.out.Put('>');
  c.out.Write("\n<b/>");
  c.out.Put('\n');
  c.out.FlushAll();
  // Both log lines came while the element was open, so they follow its line end, in arrival order.
  EXPECT_EQ(c.sent,
            "<a>first</a>\n<pullerMaxPendingKiB>0</pullerMaxPendingKiB>\n"
            "12:00:00 INFO: note\n12:00:01 INFO: second\n<b/>\n");
}

TEST(Output, WholeLinesGoOutAtOnceBetweenResultLines) {
  Captured c;
  c.out.Write("one\n");
  c.out.WriteLine("log\n");
  EXPECT_EQ(c.sent, "one\nlog\n");  // sent without waiting for a flush
  c.out.Put('x');
  c.out.Flush();  // an ordinary flush keeps the line held
  c.out.WriteLine("held\n");
  c.out.Flush();
  EXPECT_EQ(c.sent, "one\nlog\nx");
  c.out.FlushAll();  // the end of the run lets it out
  EXPECT_EQ(c.sent, "one\nlog\nxheld\n");
}

TEST(Output, LinesFromAnotherThreadNeverSplitAResultLine) {
  Captured c;
  std::thread logger([&] {
    for (int i = 0; i < 200; ++i) c.out.WriteLine("LOG\n");
  });
  for (int i = 0; i < 2000; ++i) {
    c.out.Write("<e>");
    c.out.Write("text");
    c.out.Write("</e>\n");
  }
  // Join before reading sent, which has no lock of its own.
  logger.join();
  c.out.FlushAll();
  size_t logs = 0, results = 0, start = 0;
  while (start < c.sent.size()) {
    size_t end = c.sent.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = c.sent.substr(start, end - start);
    if (line == "LOG") {
      ++logs;
    } else {
      ASSERT_EQ(line, "<e>text</e>");
      ++results;
    }
    start = end + 1;
  }
  EXPECT_EQ(logs, 200u);
  EXPECT_EQ(results, 2000u);
}

TEST(Output, KeepsTheFirstErrorAndSendsNothingAfterIt) {
  std::string sent;
  int calls = 0;
  // Each 7-byte line exceeds the capacity of 4. The first call takes line one, the second fails,
  // and line three must not be sent.
  Output out(4, [&](std::string_view data) {
    if (++calls == 2) return Error("broken pipe");
    sent.append(data);
    return Error();
  });
  out.Write("abcdef\n");
  out.Write("ghijkl\n");
  out.Write("mnopqr\n");
  out.FlushAll();
  EXPECT_EQ(sent, "abcdef\n");
  EXPECT_EQ(out.error().message(), "broken pipe");
}

// A console behind an output with a small buffer: results written a byte at
// a time and in runs, so that flushes fall inside characters, and log lines
// between them.
TEST(Output, AConsoleGetsWholeCharactersWhereverFlushesFall) {
  std::u16string shown;
  StreamSink sink = WideTextSink([&](std::u16string_view text) {
    shown.append(text);
    return Error();
  });
  Output out(16, sink.send, sink.finish);
  const std::string label =
      "\"\xC3\x9C"
      "bersicht caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F "
      "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE\xF0\x9F\x93\xB7\"";
  const std::u16string wide_label =
      u"\"\u00DCbersicht caf\u00E9 \u5199\u771F \u0424\u043E\u0442\u043E\U0001F4F7\"";
  for (char c : label) out.Put(c);
  // The label is longer than the buffer: part of it is out already, and
  // ends with a whole character (the 16th byte is the first of "\u00E9").
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown, wide_label.substr(0, shown.size()));
  out.Write(" (ab-12)\n");
  out.WriteLine("log \xE5\x86\x99\n");
  out.Write(label);
  out.Write("\xFF\n\xE5\x86");  // an invalid byte, and a character the run ends inside
  out.FlushAll();
  EXPECT_EQ(shown, wide_label + u" (ab-12)\nlog \u5199\n" + wide_label + u"\uFFFD\n\uFFFD\uFFFD");
  EXPECT_FALSE(out.error());
}

TEST(Output, AConsoleWriteErrorIsKept) {
  StreamSink sink =
      WideTextSink([](std::u16string_view) { return Error("The handle is invalid."); });
  Output out(16, sink.send, sink.finish);
  out.Write("caf\xC3\xA9\n");
  out.FlushAll();
  EXPECT_EQ(out.error().message(), "The handle is invalid.");
}

}  // namespace
}  // namespace qm::platform
