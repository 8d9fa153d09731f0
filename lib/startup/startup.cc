#include "lib/startup/startup.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/config/facility.h"
#include "lib/fs/facility.h"
#include "lib/fs/paths.h"
#include "lib/protocol/facility.h"
#include "lib/rand/random.h"
#include "lib/text/duration.h"
#include "lib/text/strconv.h"

namespace qm::startup {

namespace {

Settings& Stored() {
  static Settings settings;
  return settings;
}

// A decimal integer above zero that, counted in units of per_unit
// nanoseconds, still fits in a 64-bit nanosecond count.
std::optional<int64_t> PositiveCount(const std::optional<std::string>& value, int64_t per_unit) {
  if (!value) return std::nullopt;
  Result<int64_t> n = text::ParseInt(*value);
  if (n.error || n.value <= 0 || n.value > std::numeric_limits<int64_t>::max() / per_unit) {
    return std::nullopt;
  }
  return n.value;
}

bool NonEmpty(const std::optional<std::string>& value) {
  return value && !value->empty();
}

}  // namespace

Settings ReadSettings(const fs::EnvLookup& getenv) {
  Settings s;
  if (std::optional<int64_t> ms = PositiveCount(getenv("QMLOCKTHRESHOLD"), 1000 * 1000)) {
    s.locks.threshold = std::chrono::milliseconds(*ms);
  }
  if (std::optional<int64_t> secs =
          PositiveCount(getenv("QMDEADLOCKTIMEOUT"), 1000 * 1000 * 1000)) {
    s.locks.deadlock_timeout = std::chrono::seconds(*secs);
  }

  s.notify_debug = getenv("NOTIFY_DEBUG").has_value();

  std::optional<std::string> all_proxy = getenv("all_proxy");
  if (NonEmpty(all_proxy)) {
    Result<text::URL> url = text::ParseURL(*all_proxy);
    if (!url.error && (url.value.scheme == "socks" || url.value.scheme == "socks5" ||
                       url.value.scheme == "socks5h")) {
      s.dialing.proxy = std::move(url.value);
      s.dialing.no_proxy = getenv("no_proxy").value_or("");
    }
  }
  s.dialing.no_fallback = NonEmpty(getenv("ALL_PROXY_NO_FALLBACK"));
  return s;
}

void AnnounceLocks(logger::Logger& sync, const LockSettings& locks) {
  sync.Debugf("Enabling lock logging at %v threshold", {text::DurationString(locks.threshold)});
  if (locks.deadlock_timeout) {
    sync.Debugf("Enabling lock deadlocking at %v", {text::DurationString(*locks.deadlock_timeout)});
  }
}

void NoteProxy(logger::Logger& dialer, const ProxySettings& dialing) {
  if (dialing.proxy) {
    dialer.Infoln({"Proxy settings detected"});
    if (dialing.no_fallback) dialer.Infoln({"Proxy fallback disabled"});
  } else {
    dialer.Debugln({"Dialer logging disabled, as no proxy was detected"});
  }
}

void Init() {
  logger::Root& root = logger::Default();

  config::Log();
  fs::Log();
  fs::WalkLog();
  protocol::Log();
  logger::Logger& sync = logger::RegisterFacility("sync", "Mutexes");
  logger::Logger& dialer = logger::RegisterFacility("dialer", "Dialing connections");
  logger::RegisterFacility("versioner", "File versioning");
  logger::RegisterFacility("upgrade", "Binary upgrades");
  logger::RegisterFacility("events", "Event generation and logging");
  // The SHA256 hashing package registers its facility but never reads
  // QMTRACE.
  root.NewFacility("sha256");

  rand::Init();
  fs::ReadPathExt();

  Settings& settings = Stored();
  settings = ReadSettings(fs::SystemEnv());
  AnnounceLocks(sync, settings.locks);

  // Never joined: the task owns copies of what it needs and logs through the
  // root logger, which is never destroyed; main ends the process without
  // waiting for it.
  try {
    // Wait until the task runs: a process that ends while a thread of its is
    // still being set up makes some runtimes (wine among them) complain on
    // standard error. Once it sleeps, ending the process is quiet.
    static std::atomic<bool> started{false};
    std::thread([&dialer, dialing = settings.dialing] {
      started.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      NoteProxy(dialer, dialing);
    }).detach();
    // A spin, not a blocking wait: the task starts within microseconds, and
    // the blocking waits of some runtimes have lost such a wake-up.
    while (!started.load()) std::this_thread::yield();
  } catch (const std::system_error&) {
    // Without a thread there is only no note: the tool's work does not
    // depend on it.
  }
}

const Settings& Current() {
  return Stored();
}

}  // namespace qm::startup
