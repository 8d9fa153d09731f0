#pragma once

// Helpers shared by the Windows sides of the system services. Include only
// from files built for Windows (*_win32.cc).

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/platform/console_input.h"
#include "lib/util/error.h"

namespace qm::platform::win32 {

// UTF-16 to UTF-8 and back. Invalid UTF-8 becomes U+FFFD.
std::string Narrow(const wchar_t* w, int len);
std::string Narrow(const std::wstring& w);
std::wstring Widen(std::string_view s);

// The system's own text for an error code, without its trailing line break.
std::string SystemMessage(unsigned long code);

// "<op> <name>: <system message>".
Error SystemError(std::string_view op, std::string_view name, unsigned long code);

// True when the handle is a console (its mode can be read), not a file or a
// pipe that a stream was redirected to.
bool IsConsole(void* handle);

// The input of a console, read with ReadConsoleW, as UTF-8 (the console's
// own code page plays no part) and ended as ConsoleInput ends it.
class ConsoleReader {
 public:
  explicit ConsoleReader(void* handle) : handle_(handle) {}
  // Up to n bytes of the text into buf, how many in got (0 at the end);
  // returns 0, or the system's error code.
  unsigned long Read(char* buf, size_t n, size_t& got);

 private:
  unsigned long Fill();

  void* handle_;
  ConsoleInput input_;
  std::string text_;  // converted, not yet handed out from pos_ on
  size_t pos_ = 0;
  bool done_ = false;
};

}  // namespace qm::platform::win32
