#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "lib/text/format.h"

// The levelled logger through which every package's diagnostics reach
// standard output. Each package registers a named facility on the one root
// logger; debug output is off by default and is switched on per facility.
namespace qm::logger {

enum class LogLevel : int { kDebug = 0, kInfo = 1, kWarn = 2 };

using MessageHandler = std::function<void(LogLevel, const std::string&)>;
using Args = std::initializer_list<text::FormatArg>;
using Location = std::source_location;

// What a package logs through: its facility's logger, or the root itself.
class Logger {
 public:
  virtual ~Logger() = default;

  // The ...f operations take a format (%v %s %q %d); the ...ln operations
  // join their values with single spaces. The call site is recorded for the
  // long header.
  virtual void Debugf(std::string_view format, Args args = {},
                      Location loc = Location::current()) = 0;
  virtual void Debugln(Args values, Location loc = Location::current()) = 0;
  virtual void Infoln(Args values, Location loc = Location::current()) = 0;
  virtual void Warnf(std::string_view format, Args args = {},
                     Location loc = Location::current()) = 0;
  virtual bool ShouldDebug(std::string_view facility) = 0;
};

// The root logger: it writes every line, holds the facilities and their
// debug switches, and runs the handlers. Its own debug lines are always
// written; a facility's only while its switch is on. While any switch is on,
// lines carry the long header ("2006/01/02 15:04:05.000000 file.cc:123: ")
// instead of the time alone ("15:04:05 ").
class Root : public Logger {
 public:
  // Runs handler for every message of level or above, with the message
  // trimmed of surrounding white space.
  virtual void AddHandler(LogLevel level, MessageHandler handler) = 0;
  // Registers a facility and returns its logger, which lives as long as the
  // root; a name registered again gets the same logger.
  virtual Logger& NewFacility(std::string_view name) = 0;
  virtual void SetDebug(std::string_view facility, bool on) = 0;
};

// Where a root logger writes its lines.
using Sink = std::function<void(std::string_view line)>;

// A root logger writing whole lines to sink. Each line passes the control
// character stripper first: bytes below 0x20 other than line feed and carriage
// return become spaces. An empty sink discards the lines (handlers still run).
std::unique_ptr<Root> New(Sink sink);

// The process's root logger: writes to standard output through the control
// character stripper, or discards everything when LOGGER_DISCARD is set to a
// non-empty value. Created on first use.
Root& Default();

// Makes Default discard every line, as LOGGER_DISCARD does: for a program
// whose standard output carries its own findings only (the lint program).
// Called before the first use of Default.
void DiscardDefaultLines();

// Whether the value of QMTRACE switches on the facility's debug output: the
// value contains the name anywhere, or is exactly "all" (case matters).
bool TraceSelects(std::string_view trace, std::string_view facility);

// The last element of a source file path as the long header shows it: what
// follows the last "/" or "\\", whichever system the path was written for.
std::string_view SourceBaseName(std::string_view file);

// Registers a facility on the root logger and switches its debug output on
// when QMTRACE selects it (TraceSelects). The description says what the
// facility covers, for the reader of the call; nothing lists facilities.
Logger& RegisterFacility(std::string_view name, std::string_view description);

}  // namespace qm::logger
