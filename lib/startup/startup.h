#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "lib/fs/paths.h"
#include "lib/logger/logger.h"
#include "lib/text/url.h"

// What the program does before it looks at its command line: the root
// logger and every package's facility, and the environment switches of the
// library services that the tool carries but never calls (lock diagnostics,
// network dialing, file watching). Only their start-up effects exist here.
namespace qm::startup {

// Lock diagnostics: how long a lock may be held before a warning, and the
// deadlock timeout when deadlock-detecting locks are chosen.
struct LockSettings {
  std::chrono::milliseconds threshold{100};
  std::optional<std::chrono::seconds> deadlock_timeout;
};

// Network dialing: the proxy for outgoing connections, if a usable one is set.
struct ProxySettings {
  std::optional<text::URL> proxy;  // scheme socks, socks5 or socks5h
  std::string no_proxy;            // hosts and networks that bypass the proxy
  bool no_fallback = false;        // no direct attempt after a failed proxied one
};

struct Settings {
  LockSettings locks;
  ProxySettings dialing;
  bool notify_debug = false;  // debug printing of file watching
};

// Reads QMLOCKTHRESHOLD, QMDEADLOCKTIMEOUT, all_proxy, no_proxy,
// ALL_PROXY_NO_FALLBACK and NOTIFY_DEBUG. Values that do not fit are ignored:
// the two lock values must be decimal integers above zero whose durations fit
// in 64-bit nanoseconds; all_proxy must parse as a URL with a socks scheme.
Settings ReadSettings(const fs::EnvLookup& getenv);

// The lock diagnostics' start-up lines on the sync facility (debug level).
void AnnounceLocks(logger::Logger& sync, const LockSettings& locks);

// The note that network dialing writes half a second after start.
void NoteProxy(logger::Logger& dialer, const ProxySettings& dialing);

// Runs the start-up steps, in this order: the root logger; the facilities
// config, fs, walkfs, protocol, sync, dialer, versioner, upgrade, events and
// sha256, each switched by QMTRACE except sha256; the lock lines; the proxy
// variables; and one detached task that sleeps 500 ms and writes the dialing
// note. Called once, first thing in main.
void Init();

// The settings read by Init.
const Settings& Current();

}  // namespace qm::startup
