#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include "lib/platform/win32.h"

namespace qm::platform::win32 {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Units per ReadConsoleW: a line at a time comes anyway; older consoles
// refuse reads much above this.
constexpr DWORD kReadUnits = 4096;

}  // namespace

unsigned long ConsoleReader::Fill() {
  std::u16string read(kReadUnits, u'\0');
  DWORD n = 0;
  if (!::ReadConsoleW(handle_, reinterpret_cast<wchar_t*>(read.data()), kReadUnits, &n, nullptr)) {
    return ::GetLastError();
  }
  read.resize(n);
  std::u16string wide;
  // A read of nothing: the console has no more to give (it was closed, or
  // the read was cut off).
  if (n == 0 || !input_.Add(read, wide)) done_ = true;
  if (n == 0) input_.Finish(wide);
  text_ = Narrow(reinterpret_cast<const wchar_t*>(wide.data()), static_cast<int>(wide.size()));
  pos_ = 0;
  return 0;
}

unsigned long ConsoleReader::Read(char* buf, size_t n, size_t& got) {
  got = 0;
  while (pos_ == text_.size()) {
    if (done_) return 0;
    if (unsigned long code = Fill()) return code;
  }
  got = text_.size() - pos_ < n ? text_.size() - pos_ : n;
  std::memcpy(buf, text_.data() + pos_, got);
  pos_ += got;
  return 0;
}

}  // namespace qm::platform::win32
