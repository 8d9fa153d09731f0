#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/format.h"

// The levelled logger through which every package's diagnostics reach
// standard output. Each package registers a named facility on the one root
// logger; debug output is off by default and is switched on per facility.
namespace qm::logger {

enum class LogLevel : int { kDebug = 0, kVerbose = 1, kInfo = 2, kWarn = 3 };

using MessageHandler = std::function<void(LogLevel, const std::string&)>;
using Args = std::initializer_list<text::FormatArg>;
using Location = std::source_location;

// Header forms of the line writer.
enum Flags : int {
  kTimeOnly = 0,     // "15:04:05 "
  kDebugHeader = 1,  // "2006/01/02 15:04:05.000000 file.cc:123: "
};

class Logger {
 public:
  virtual ~Logger() = default;

  virtual void AddHandler(LogLevel level, MessageHandler handler) = 0;
  // The ...f operations take a format (%v %s %q %d); the ...ln operations
  // join their values with single spaces. The call site is recorded for the
  // long header.
  virtual void Debugf(std::string_view format, Args args = {},
                      Location loc = Location::current()) = 0;
  virtual void Debugln(Args values, Location loc = Location::current()) = 0;
  virtual std::map<std::string, std::string> Facilities() = 0;
  virtual std::vector<std::string> FacilityDebugging() = 0;
  virtual void Infof(std::string_view format, Args args = {},
                     Location loc = Location::current()) = 0;
  virtual void Infoln(Args values, Location loc = Location::current()) = 0;
  // Registers a facility on the root logger and returns its logger, which
  // lives as long as the root.
  virtual Logger& NewFacility(std::string_view name, std::string_view description) = 0;
  virtual void SetDebug(std::string_view facility, bool on) = 0;
  virtual void SetFlags(int flags) = 0;
  virtual void SetPrefix(std::string_view prefix) = 0;
  virtual bool ShouldDebug(std::string_view facility) = 0;
  virtual void Verbosef(std::string_view format, Args args = {},
                        Location loc = Location::current()) = 0;
  virtual void Verboseln(Args values, Location loc = Location::current()) = 0;
  virtual void Warnf(std::string_view format, Args args = {},
                     Location loc = Location::current()) = 0;
  virtual void Warnln(Args values, Location loc = Location::current()) = 0;
};

// Where a root logger writes its lines.
using Sink = std::function<void(std::string_view line)>;

// A root logger writing whole lines to sink. Each line passes the control
// character stripper first: bytes below 0x20 other than line feed and carriage
// return become spaces. An empty sink discards the lines (handlers still run).
std::unique_ptr<Logger> New(Sink sink);

// The process's root logger: writes to standard output through the control
// character stripper, or discards everything when LOGGER_DISCARD is set to a
// non-empty value. Created on first use.
Logger& Default();

// Whether the value of QMTRACE switches on the facility's debug output: the
// value contains the name anywhere, or is exactly "all" (case matters).
bool TraceSelects(std::string_view trace, std::string_view facility);

// The last element of a source file path as the long header shows it: what
// follows the last "/" or "\\", whichever system the path was written for.
std::string_view SourceBaseName(std::string_view file);

// Registers a facility on the root logger and switches its debug output on
// when QMTRACE selects it (TraceSelects).
Logger& RegisterFacility(std::string_view name, std::string_view description);

}  // namespace qm::logger
