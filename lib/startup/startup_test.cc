/*
 * Follows settings from environment variables to log lines: a fixed environment goes through
 * ReadSettings, and the result goes to AnnounceLocks or NoteProxy, whose output a Capture collects
 * for comparison. Init is not called here, so the process environment, the stored settings and the
 * half-second wait play no part. The tables compare the whole list of captured lines, so an extra
 * line fails a case just as a missing one does.
 */
#include "lib/startup/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::startup {
namespace {

// A name left out of vars reads as unset, which is not the same as a name mapped to "":
// NOTIFY_DEBUG depends on that difference.
fs::EnvLookup Env(const std::map<std::string, std::string>& vars) {
  return fs::FixedEnv(fs::PathFlavor::kPosix, {vars.begin(), vars.end()});
}

// The lines of a root logger from their level prefix on (the time header
// is the logger's own business).
struct Capture {
  std::vector<std::string> lines;
  // The callback holds this, so a Capture must stay where it was built. Being declared after
  // lines, root is also destroyed before them.
  std::unique_ptr<logger::Root> root = logger::New([this](std::string_view line) {
    // find gives npos, the largest size_t, for a missing prefix, so min keeps the leftmost match.
    // A line with none of the prefixes is stored as an empty string.
    size_t from = line.size();
    for (std::string_view prefix : {"DEBUG: ", "INFO: ", "WARNING: "}) {
      from = std::min(from, line.find(prefix));
    }
    lines.emplace_back(line.substr(from));
  });
};

TEST(ReadSettings, LockValues) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* threshold;
    const char* deadlock;  // "" when not set
  };
  // The large values sit on either side of the overflow limit: INT64_MAX / 1000000 is
  // 9223372036854, so that many milliseconds pass and one more leaves the default of 100ms. For
  // seconds the limit is 9223372036, so 9223372037 is ignored.
  const Case cases[] = {
      {{}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "250"}}, "250ms", ""},
      {{{"QMLOCKTHRESHOLD", "+1500"}}, "1.5s", ""},
      {{{"QMLOCKTHRESHOLD", "abc"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "0"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "-5"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", " 5"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "2.5"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", ""}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "9223372036854"}}, "2562047h47m16.854s", ""},
      {{{"QMLOCKTHRESHOLD", "9223372036855"}}, "100ms", ""},
      {{{"QMLOCKTHRESHOLD", "99999999999999999999"}}, "100ms", ""},
      {{{"QMDEADLOCKTIMEOUT", "5"}}, "100ms", "5s"},
      {{{"QMDEADLOCKTIMEOUT", "3600"}, {"QMLOCKTHRESHOLD", "1"}}, "1ms", "1h0m0s"},
      {{{"QMDEADLOCKTIMEOUT", "0"}}, "100ms", ""},
      {{{"QMDEADLOCKTIMEOUT", "x"}}, "100ms", ""},
      {{{"QMDEADLOCKTIMEOUT", "9223372037"}}, "100ms", ""},
  };
  for (const Case& c : cases) {
    Settings s = ReadSettings(Env(c.env));
    Capture cap;
    logger::Logger& sync = cap.root->NewFacility("sync");
    cap.root->SetDebug("sync", true);
    AnnounceLocks(sync, s.locks);
    std::vector<std::string> want = {std::string("DEBUG: Enabling lock logging at ") + c.threshold +
                                     " threshold\n"};
    // Tests the first character, which is the terminating NUL when no timeout is expected.
    if (*c.deadlock) {
      want.push_back(std::string("DEBUG: Enabling lock deadlocking at ") + c.deadlock + "\n");
    }
    EXPECT_EQ(cap.lines, want) << ::testing::PrintToString(c.env);
  }
}

TEST(AnnounceLocks, SilentWithoutSyncDebug) {
  Capture cap;
  logger::Logger& sync = cap.root->NewFacility("sync");
  LockSettings locks;
  // With a timeout set, AnnounceLocks reaches both of its debug calls, so the test covers both
  // lines.
  locks.deadlock_timeout = std::chrono::seconds(5);
  AnnounceLocks(sync, locks);
  EXPECT_TRUE(cap.lines.empty());
}

TEST(ReadSettings, ProxyValues) {
  struct Case {
    std::map<std::string, std::string> env;
    bool usable;
    std::vector<std::string> note;
  };
  const std::string kNone = "DEBUG: Dialer logging disabled, as no proxy was detected\n";
  const std::string kDetected = "INFO: Proxy settings detected\n";
  const std::string kNoFallback = "INFO: Proxy fallback disabled\n";
  // SOCKS5 in capitals passes although ReadSettings compares with lower-case names, so the case
  // relies on ParseURL lowering the scheme. In the last case no_fallback is set, but NoteProxy
  // looks at it only when there is a proxy.
  const Case cases[] = {
      {{}, false, {kNone}},
      {{{"all_proxy", ""}}, false, {kNone}},
      {{{"all_proxy", "socks5://127.0.0.1:1080"}}, true, {kDetected}},
      {{{"all_proxy", "socks://proxy"}}, true, {kDetected}},
      {{{"all_proxy", "socks5h://user:pw@proxy:1080"}}, true, {kDetected}},
      {{{"all_proxy", "SOCKS5://proxy:1080"}}, true, {kDetected}},
      {{{"all_proxy", "http://proxy:8080"}}, false, {kNone}},
      {{{"all_proxy", "socks4://proxy:1080"}}, false, {kNone}},
      {{{"all_proxy", "proxy:1080"}}, false, {kNone}},
      {{{"all_proxy", "socks5://[::1"}}, false, {kNone}},
      {{{"all_proxy", "socks5://proxy:1080"}, {"ALL_PROXY_NO_FALLBACK", "1"}},
       true,
       {kDetected, kNoFallback}},
      {{{"all_proxy", "socks5://proxy:1080"}, {"ALL_PROXY_NO_FALLBACK", ""}}, true, {kDetected}},
      {{{"ALL_PROXY_NO_FALLBACK", "1"}}, false, {kNone}},
  };
  for (const Case& c : cases) {
    Settings s = ReadSettings(Env(c.env));
    EXPECT_EQ(s.dialing.proxy.has_value(), c.usable) << ::testing::PrintToString(c.env);
    Capture cap;
    logger::Logger& dialer = cap.root->NewFacility("dialer");
    // The note for a missing proxy is at debug level and would not be captured without this.
    cap.root->SetDebug("dialer", true);
    NoteProxy(dialer, s.dialing);
    EXPECT_EQ(cap.lines, c.note) << ::testing::PrintToString(c.env);
  }
}

// no_proxy is read only once all_proxy has been accepted. NOTIFY_DEBUG counts even when empty,
// unlike ALL_PROXY_NO_FALLBACK.
TEST(ReadSettings, NoProxyOnlyWithAProxyAndNotifyDebugWhenPresent) {
  Settings with = ReadSettings(Env(
      {{"all_proxy", "socks5://p:1"}, {"no_proxy", "localhost,10.0.0.0/8"}, {"NOTIFY_DEBUG", ""}}));
  EXPECT_EQ(with.dialing.no_proxy, "localhost,10.0.0.0/8");
  EXPECT_TRUE(with.notify_debug);
  Settings without = ReadSettings(Env({{"no_proxy", "localhost"}}));
  EXPECT_EQ(without.dialing.no_proxy, "");
  EXPECT_FALSE(without.notify_debug);
}

TEST(NoteProxy, DialerDebugNoteNeedsItsFacility) {
  Capture cap;
  logger::Logger& dialer = cap.root->NewFacility("dialer");
  // Default settings hold no proxy, which selects the debug-level note.
  NoteProxy(dialer, ProxySettings{});
  EXPECT_TRUE(cap.lines.empty());
}

}  // namespace
}  // namespace qm::startup
