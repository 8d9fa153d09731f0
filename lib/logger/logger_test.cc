/*
 * Checks the root logger, its facilities and the two name helpers by collecting what reaches the
 * sink and the handlers. Most tests build a Capture, log through it or through a facility it hands
 * out, then read the collected lines. With no debug switch on, the time header is nine characters
 * wide, so substr(9) leaves the level prefix and the message. Once a switch is on, the header is
 * longer and names file and line, and those lines are matched by regular expression instead.
 */
#include "lib/logger/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::logger {
namespace {

// A root logger whose lines are collected.
struct Capture {
  std::vector<std::string> lines;
  // The sink keeps this, so a Capture must stay where it was built: moved elsewhere, it would
  // still append to the old object's lines. Declaring lines first also means it outlives log on
  // destruction.
  std::unique_ptr<Root> log = New([this](std::string_view line) { lines.emplace_back(line); });
};

// Matches exactly nine characters, eight for a time such as 15:04:05 and one space, which the
// substr calls below rely on.
const char kTime[] = R"(\d\d:\d\d:\d\d )";
const char kLongTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )";

::testing::AssertionResult Matches(const std::string& line, const std::string& pattern) {
  // regex_match has to cover the whole line, so patterns must include the closing line feed.
  // PrintToString keeps control characters readable in the failure text.
  if (std::regex_match(line, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "line " << ::testing::PrintToString(line) << " does not match " << pattern;
}

TEST(Logger, LevelPrefixesAndTimeHeader) {
  struct Case {
    // Lambdas without captures convert to plain function pointers, so one table can hold a
    // different call per row.
    void (*emit)(Logger&);
    const char* want;  // after the time header
  };
  const Case cases[] = {
      {[](Logger& l) { l.Debugf("d %d", {1}); }, "DEBUG: d 1\n"},
      {[](Logger& l) { l.Debugln({"d", 2}); }, "DEBUG: d 2\n"},
      {[](Logger& l) { l.Infoln({"i"}); }, "INFO: i\n"},
      {[](Logger& l) { l.Warnf("w %v %q", {2.5, "a b"}); }, "WARNING: w 2.5 \"a b\"\n"},
  };
  for (const Case& c : cases) {
    // A fresh root for each row, so exactly one line is expected whatever the earlier rows wrote.
    Capture cap;
    c.emit(*cap.log);
    ASSERT_EQ(cap.lines.size(), 1u) << c.want;
    EXPECT_TRUE(Matches(cap.lines[0].substr(0, 9), kTime));
    EXPECT_EQ(cap.lines[0].substr(9), c.want);
  }
}

// A line feed is added only where the message does not already end in one: "ends\n" stays as it is
// and "two\n\n" keeps both. A carriage return does not count as a line end, so "cr\r" still gets
// its feed, and an empty message becomes the prefix and a feed.
TEST(Logger, LineBreaks) {
  struct Case {
    const char* format;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "WARNING: plain\n"},
      {"ends\n", "WARNING: ends\n"},
      {"two\n\n", "WARNING: two\n\n"},
      {"", "WARNING: \n"},
      {"inner\nbreak", "WARNING: inner\nbreak\n"},
      {"cr\r", "WARNING: cr\r\n"},
  };
  for (const Case& c : cases) {
    Capture cap;
    cap.log->Warnf(c.format);
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0].substr(9), c.want) << c.format;
  }
}

TEST(Logger, LnFormsJoinDefaultForms) {
  Capture cap;
  // The empty string keeps its place in the join, which is why two spaces stand between false and
  // z in the expected line.
  cap.log->Infoln({"a", 1, -2LL, 3u, 2.5, 1e21, false, "", "z"});
  cap.log->Infoln({});
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0].substr(9), "INFO: a 1 -2 3 2.5 1e+21 false  z\n");
  EXPECT_EQ(cap.lines[1].substr(9), "INFO: \n");
}

TEST(Logger, ControlBytesBecomeSpaces) {
  Capture cap;
  std::vector<std::string> handled;
  cap.log->AddHandler(LogLevel::kInfo,
                      [&](LogLevel, const std::string& m) { handled.push_back(m); });
  std::string msg("a\tb\x1b[1mc");
  // Pushed on its own because a NUL inside the literal would end the string there.
  msg.push_back('\0');
  msg.append("d\r\ne\x7f\xc3\xa9\xff\x01");
  cap.log->Infoln({msg});
  ASSERT_EQ(cap.lines.size(), 1u);
  // Tab, escape, NUL and \x01 each turn into one space, so the length does not change. CR LF
  // stays, and so do 0x7f and the bytes from 0x80 up, even 0xff, which is not valid UTF-8.
  EXPECT_EQ(cap.lines[0].substr(9), "INFO: a b [1mc d\r\ne\x7f\xc3\xa9\xff \n");
  // Handlers see the message itself (\x01 is not white space).
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], msg);
}

TEST(Logger, HandlersRunUpToTheLevelInOrderWithTrimmedText) {
  Capture cap;
  std::vector<std::string> calls;
  auto record = [&](std::string name) {
    // name is copied because record's parameter is gone by the time the handler runs; calls
    // outlives the handlers and is shared by reference.
    return [&calls, name](LogLevel level, const std::string& m) {
      calls.push_back(name + "/" + std::to_string(static_cast<int>(level)) + "/" + m);
    };
  };
  cap.log->AddHandler(LogLevel::kWarn, record("warn"));
  cap.log->AddHandler(LogLevel::kInfo, record("info1"));
  cap.log->AddHandler(LogLevel::kDebug, record("debug"));
  cap.log->AddHandler(LogLevel::kInfo, record("info2"));
  // Level 7 lies above kWarn, so no message reaches this handler and "none" must not turn up in
  // any list below.
  cap.log->AddHandler(static_cast<LogLevel>(7), record("none"));

  cap.log->Infoln({" \t msg \u00a0"});
  // Handlers run from the lowest level up, and in the order they were added within one level: warn
  // was added first yet comes last in the next list. The tab and the no-break space are both
  // trimmed from the text.
  EXPECT_EQ(calls, (std::vector<std::string>{"debug/1/msg", "info1/1/msg", "info2/1/msg"}));
  calls.clear();
  cap.log->Warnf("w");
  EXPECT_EQ(calls, (std::vector<std::string>{"debug/2/w", "info1/2/w", "info2/2/w", "warn/2/w"}));
  calls.clear();
  cap.log->Debugf("d");
  EXPECT_EQ(calls, (std::vector<std::string>{"debug/0/d"}));
}

TEST(Logger, DiscardingSinkStillRunsHandlers) {
  std::unique_ptr<Root> log = New(nullptr);
  std::vector<std::string> handled;
  log->AddHandler(LogLevel::kWarn, [&](LogLevel, const std::string& m) { handled.push_back(m); });
  log->Warnf("gone %d", {1});
  // The handler gets the formatted message alone, without time header, level prefix or line feed.
  EXPECT_EQ(handled, std::vector<std::string>{"gone 1"});
}

TEST(Logger, DebugSwitchChangesTheHeader) {
  Capture cap;
  Logger& a = cap.log->NewFacility("a");
  cap.log->Infoln({"1"});
  cap.log->SetDebug("a", true);
  // The call to be located must stay on the very next line; anything put between the two makes the
  // expected number wrong.
  int line = __LINE__ + 1;
  cap.log->Infoln({"2"});
  cap.log->SetDebug("a", true);  // already on: nothing changes
  cap.log->SetDebug("b", true);
  cap.log->SetDebug("a", false);
  cap.log->Warnf("3");            // b is still on
  cap.log->SetDebug("c", false);  // never on: nothing changes
  // a was switched on twice and off once, so if switches were counted this call would not bring
  // the short header back for message 4. b was never registered as a facility, yet its switch
  // alone kept the long header for message 3.
  cap.log->SetDebug("b", false);
  a.Infoln({"4"});

  ASSERT_EQ(cap.lines.size(), 4u);
  EXPECT_TRUE(Matches(cap.lines[0], std::string(kTime) + "INFO: 1\n"));
  EXPECT_TRUE(Matches(cap.lines[1], std::string(kLongTime) + "logger_test\\.cc:" +
                                        std::to_string(line) + ": INFO: 2\n"));
  EXPECT_TRUE(
      Matches(cap.lines[2], std::string(kLongTime) + "logger_test\\.cc:\\d+: WARNING: 3\n"));
  EXPECT_TRUE(Matches(cap.lines[3], std::string(kTime) + "INFO: 4\n"));
}

TEST(Logger, FacilityDebugOutputFollowsItsSwitch) {
  Capture cap;
  Logger& fac = cap.log->NewFacility("fac");
  fac.Debugf("hidden %d", {1});
  fac.Debugln({"hidden"});
  fac.Infoln({"shown"});  // only the debug operations are switched
  cap.log->Debugf("root always");
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_NE(cap.lines[0].find("INFO: shown\n"), std::string::npos);
  EXPECT_NE(cap.lines[1].find("DEBUG: root always\n"), std::string::npos);

  cap.log->SetDebug("fac", true);
  // The three statements after this one must stay on consecutive lines, as the expected numbers
  // are line for Debugf and line + 1 for Debugln.
  EXPECT_TRUE(fac.ShouldDebug("fac"));
  // The header names the caller of the facility logger, not the logger.
  int line = __LINE__ + 1;
  fac.Debugf("seen %d", {2});
  fac.Debugln({"seen", 3});
  ASSERT_EQ(cap.lines.size(), 4u);
  EXPECT_TRUE(Matches(cap.lines[2], std::string(kLongTime) + "logger_test\\.cc:" +
                                        std::to_string(line) + ": DEBUG: seen 2\n"));
  EXPECT_TRUE(Matches(cap.lines[3], std::string(kLongTime) + "logger_test\\.cc:" +
                                        std::to_string(line + 1) + ": DEBUG: seen 3\n"));

  cap.log->SetDebug("fac", false);
  fac.Debugf("hidden again");
  EXPECT_EQ(cap.lines.size(), 4u);
  EXPECT_FALSE(cap.log->ShouldDebug("fac"));
  EXPECT_FALSE(fac.ShouldDebug("fac"));  // its own flag follows the root
}

TEST(Logger, FacilityRegistration) {
  Capture cap;
  cap.log->SetDebug("later", true);  // switched on before it is registered
  Logger& one = cap.log->NewFacility("one");
  Logger& later = cap.log->NewFacility("later");
  EXPECT_EQ(&cap.log->NewFacility("one"), &one);
  later.Debugf("on");
  one.Debugf("off");
  // Only later's message is written: it was registered after its switch went on and starts with
  // that state, while one starts off.
  EXPECT_EQ(cap.lines.size(), 1u);

  cap.log->SetDebug("one", true);
  one.Debugf("on now");
  EXPECT_EQ(cap.lines.size(), 2u);
  EXPECT_TRUE(later.ShouldDebug("one"));  // any facility asks the root
  // Switches are looked up by the full name, so "on" does not find "one", unlike the substring
  // match of TraceSelects.
  EXPECT_FALSE(cap.log->ShouldDebug("on"));
  EXPECT_FALSE(cap.log->ShouldDebug("two"));
}

TEST(Logger, ConcurrentLinesStayWhole) {
  std::vector<std::string> lines;  // the sink runs under the logger's lock
  std::unique_ptr<Root> log = New([&](std::string_view l) { lines.emplace_back(l); });
  Logger& fac = log->NewFacility("f");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the threads run.
    threads.emplace_back([&fac, t] {
      for (int i = 0; i < 200; ++i) fac.Warnf("thread %d line %d of many words", {t, i});
    });
  }
  // All writers must be finished before lines is read here without the logger's lock.
  for (std::thread& t : threads) t.join();
  // Four threads with 200 messages each make 800 lines. Their order is left open; only the count
  // and the shape of each line are checked.
  ASSERT_EQ(lines.size(), 800u);
  std::regex whole(std::string(kTime) + R"(WARNING: thread \d line \d+ of many words\n)");
  for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}

TEST(TraceSelects, Values) {
  const std::vector<std::string> facilities = {"config", "fs",        "walkfs",  "protocol", "sync",
                                               "dialer", "versioner", "upgrade", "events"};
  struct Case {
    const char* trace;
    std::vector<std::string> on;
  };
  // "all" works only as the entire value, so "all,config" selects config alone and " all" nothing.
  // Names match anywhere, so "walkfs" also selects fs, and "syncdialer" selects two without a
  // separator.
  const Case cases[] = {
      {"config,fs", {"config", "fs"}},
      {"all,config", {"config"}},
      {"ALL", {}},
      {"walkfs", {"fs", "walkfs"}},
      {"all", facilities},
      {"", {}},
      {"syncdialer", {"sync", "dialer"}},
      {" all", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const std::string& f : facilities) {
      if (TraceSelects(c.trace, f)) got.push_back(f);
    }
    std::vector<std::string> want = c.on;
    // Both sides are sorted so that a row may list its names in any order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.trace;
  }
}

TEST(SourceBaseName, Separators) {
  EXPECT_EQ(SourceBaseName("/work/lib/logger/logger.cc"), "logger.cc");
  EXPECT_EQ(SourceBaseName("C:\\src\\lib\\fs\\basicfs.cc"), "basicfs.cc");
  // With mixed separators the last one of either kind decides, here the slash before y.cc.
  EXPECT_EQ(SourceBaseName("C:\\src/lib\\x/y.cc"), "y.cc");
  EXPECT_EQ(SourceBaseName("main.cc"), "main.cc");
}

}  // namespace
}  // namespace qm::logger
