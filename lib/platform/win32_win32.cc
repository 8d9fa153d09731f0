/*
 * Converts text between UTF-16 and UTF-8 and turns system error codes into readable errors.
 * SystemError takes its text from SystemMessage, which trims what the system returns and passes it
 * through Narrow.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "lib/platform/win32.h"

namespace qm::platform::win32 {

std::string Narrow(const wchar_t* w, int len) {
  // The call below fails on length 0 and takes -1 to mean text ended by a null.
  if (len <= 0) return "";
  // The first call only measures; the second fills a string of exactly that size.
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w, len, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& w) {
  return Narrow(w.data(), static_cast<int>(w.size()));
}

std::wstring Widen(std::string_view s) {
  if (s.empty()) return L"";
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer and stores its address in buf, hence the cast; LocalFree must
  // release it. Inserts such as %1 stay as written, because no arguments are passed.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string msg;
  if (n != 0 && buf != nullptr) {
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
    msg = Narrow(buf, static_cast<int>(n));
  } else {
    msg = "error " + std::to_string(code);
  }
  if (buf != nullptr) ::LocalFree(buf);
  return msg;
}

Error SystemError(std::string_view op, std::string_view name, unsigned long code) {
  std::string msg(op);
  msg.append(" ").append(name).append(": ").append(SystemMessage(code));
  return Error(std::move(msg));
}

bool IsConsole(void* handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace qm::platform::win32
