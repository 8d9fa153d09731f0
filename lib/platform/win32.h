#pragma once

// Helpers shared by the Windows sides of the system services. Include only
// from files built for Windows (*_win32.cc).

#include <string>
#include <string_view>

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

}  // namespace qm::platform::win32
