#include "lib/logger/logger.h"

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/localtime.h"
#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "lib/text/unicode.h"

namespace qm::logger {

namespace {

constexpr int kLevels = 3;
constexpr std::array<std::string_view, kLevels> kLevelPrefix = {"DEBUG: ", "INFO: ", "WARNING: "};

// A line buffer that grew for one huge message is not kept for the rest of
// the run.
constexpr size_t kKeptLineCapacity = 64 * 1024;

// The text of an ...ln operation: every value in its default form, single
// spaces between them, a line break at the end.
std::string JoinValues(Args values) {
  std::string out;
  bool first = true;
  for (const text::FormatArg& v : values) {
    if (!first) out.push_back(' ');
    first = false;
    text::AppendFormat(out, "%v", {v});
  }
  out.push_back('\n');
  return out;
}

void AppendDigits(std::string& out, int value, int width) {
  char buf[16];
  int n = 0;
  unsigned u = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && n < static_cast<int>(sizeof buf));
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// "15:04:05 " or, in the long form, "2006/01/02 15:04:05.000000 file.cc:123: ".
void AppendHeader(std::string& out, bool long_form, const Location& loc) {
  platform::LocalTime t = platform::ToLocalTime(std::chrono::system_clock::now());
  if (long_form) {
    AppendDigits(out, t.year, 4);
    out.push_back('/');
    AppendDigits(out, t.month, 2);
    out.push_back('/');
    AppendDigits(out, t.day, 2);
    out.push_back(' ');
  }
  AppendDigits(out, t.hour, 2);
  out.push_back(':');
  AppendDigits(out, t.minute, 2);
  out.push_back(':');
  AppendDigits(out, t.second, 2);
  if (long_form) {
    out.push_back('.');
    AppendDigits(out, t.microsecond, 6);
    out.push_back(' ');
    out.append(SourceBaseName(loc.file_name()));
    out.push_back(':');
    AppendDigits(out, static_cast<int>(loc.line()), 1);
    out.push_back(':');
  }
  out.push_back(' ');
}

// Blanks the control bytes that could disturb a terminal or a log reader;
// line breaks stay, and bytes of multi-byte characters (all 0x80 and above)
// are never touched, so valid UTF-8 stays valid.
void StripControls(std::string& line) {
  for (char& c : line) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\n' && b != '\r') c = ' ';
  }
}

class FacilityLogger;

class RootLogger final : public Root {
 public:
  explicit RootLogger(Sink sink) : sink_(std::move(sink)) {}

  void Debugf(std::string_view format, Args args, Location loc) override {
    Emit(LogLevel::kDebug, text::Format(format, args), loc);
  }
  void Debugln(Args values, Location loc) override {
    Emit(LogLevel::kDebug, JoinValues(values), loc);
  }
  void Infoln(Args values, Location loc) override {
    Emit(LogLevel::kInfo, JoinValues(values), loc);
  }
  void Warnf(std::string_view format, Args args, Location loc) override {
    Emit(LogLevel::kWarn, text::Format(format, args), loc);
  }
  bool ShouldDebug(std::string_view facility) override {
    std::lock_guard<std::mutex> lock(mu_);
    return debug_.find(facility) != debug_.end();
  }

  void AddHandler(LogLevel level, MessageHandler handler) override;
  Logger& NewFacility(std::string_view name) override;
  void SetDebug(std::string_view facility, bool on) override;

  // Writes one line for an already formatted message and runs the handlers,
  // all under the lock so that lines of different threads never mix.
  void Emit(LogLevel level, const std::string& message, const Location& loc);

 private:
  std::mutex mu_;
  Sink sink_;  // empty: lines are discarded
  std::array<std::vector<MessageHandler>, kLevels> handlers_;
  std::set<std::string, std::less<>> debug_;
  // One logger per facility name, handed out by reference for the root's
  // whole life.
  std::map<std::string, std::unique_ptr<FacilityLogger>, std::less<>> facility_loggers_;
  std::string line_;  // reused for every line
};

// A facility's view of the root logger: everything goes to the root, except
// that the two debug operations are dropped (before any formatting) while
// the facility's debug output is off.
class FacilityLogger final : public Logger {
 public:
  FacilityLogger(RootLogger& root, std::string_view name, bool debug)
      : root_(root), name_(name), debug_(debug) {}

  void Debugf(std::string_view format, Args args, Location loc) override {
    if (debug_.load(std::memory_order_relaxed)) {
      root_.Emit(LogLevel::kDebug, text::Format(format, args), loc);
    }
  }
  void Debugln(Args values, Location loc) override {
    if (debug_.load(std::memory_order_relaxed)) {
      root_.Emit(LogLevel::kDebug, JoinValues(values), loc);
    }
  }
  void Infoln(Args values, Location loc) override {
    root_.Emit(LogLevel::kInfo, JoinValues(values), loc);
  }
  void Warnf(std::string_view format, Args args, Location loc) override {
    root_.Emit(LogLevel::kWarn, text::Format(format, args), loc);
  }
  // A facility asked about itself answers from its own flag, without the
  // root's lock: file systems ask once each as they are made, on several
  // threads at once for a large document, and the lock cost them half their
  // time.
  bool ShouldDebug(std::string_view facility) override {
    if (facility == name_) return debug_.load(std::memory_order_relaxed);
    return root_.ShouldDebug(facility);
  }

  // Kept equal to the root's debug set membership by the root, under its
  // lock; read without it so that silent debug calls cost next to nothing.
  void set_debug(bool on) { debug_.store(on, std::memory_order_relaxed); }

 private:
  RootLogger& root_;
  std::string name_;
  std::atomic<bool> debug_;
};

void RootLogger::AddHandler(LogLevel level, MessageHandler handler) {
  int index = static_cast<int>(level);
  if (index < 0 || index >= kLevels) return;  // not a level: nothing could reach it
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[static_cast<size_t>(index)].push_back(std::move(handler));
}

Logger& RootLogger::NewFacility(std::string_view name) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = facility_loggers_.find(name);
  if (it == facility_loggers_.end()) {
    bool on = debug_.find(name) != debug_.end();
    it = facility_loggers_
             .emplace(std::string(name), std::make_unique<FacilityLogger>(*this, name, on))
             .first;
  }
  return *it->second;
}

void RootLogger::SetDebug(std::string_view facility, bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = debug_.find(facility);
  if (on && it == debug_.end()) {
    debug_.emplace(facility);
  } else if (!on && it != debug_.end()) {
    debug_.erase(it);
  } else {
    return;
  }
  auto fl = facility_loggers_.find(facility);
  if (fl != facility_loggers_.end()) fl->second->set_debug(on);
}

void RootLogger::Emit(LogLevel level, const std::string& message, const Location& loc) {
  size_t index = static_cast<size_t>(level);
  std::lock_guard<std::mutex> lock(mu_);
  if (sink_) {
    line_.clear();
    // The long header while any facility's debug output is on.
    AppendHeader(line_, !debug_.empty(), loc);
    line_.append(kLevelPrefix[index]);
    line_.append(message);
    if (message.empty() || message.back() != '\n') line_.push_back('\n');
    StripControls(line_);
    sink_(line_);
    if (line_.capacity() > kKeptLineCapacity) std::string().swap(line_);
  }
  std::optional<std::string> trimmed;
  for (size_t l = 0; l <= index; ++l) {
    for (const MessageHandler& handler : handlers_[l]) {
      if (!trimmed) trimmed.emplace(text::TrimSpace(message));
      handler(level, *trimmed);
    }
  }
}

}  // namespace

std::unique_ptr<Root> New(Sink sink) {
  return std::make_unique<RootLogger>(std::move(sink));
}

namespace {
std::atomic<bool> discard_default{false};
}  // namespace

void DiscardDefaultLines() {
  discard_default.store(true);
}

Root& Default() {
  // Never destroyed: facility loggers held in function statics all over the
  // program, and the start-up background task, may use it until the process
  // ends.
  static Root* const root = [] {
    std::optional<std::string> discard = platform::Getenv("LOGGER_DISCARD");
    Sink sink;
    if (!discard_default.load() && (!discard || discard->empty())) {
      // Sent at once, after whatever results are already buffered and never
      // inside a result line that is still open, so log lines and results
      // keep their order and neither is ever split.
      sink = [](std::string_view line) { platform::Stdout().WriteLine(line); };
    }
    return New(std::move(sink)).release();
  }();
  return *root;
}

bool TraceSelects(std::string_view trace, std::string_view facility) {
  return trace == "all" || trace.find(facility) != std::string_view::npos;
}

std::string_view SourceBaseName(std::string_view file) {
  size_t sep = file.find_last_of("/\\");
  if (sep != std::string_view::npos) file.remove_prefix(sep + 1);
  return file;
}

Logger& RegisterFacility(std::string_view name, std::string_view) {
  Root& root = Default();
  Logger& facility = root.NewFacility(name);
  std::optional<std::string> trace = platform::Getenv("QMTRACE");
  if (trace && TraceSelects(*trace, name)) root.SetDebug(name, true);
  return facility;
}

}  // namespace qm::logger
