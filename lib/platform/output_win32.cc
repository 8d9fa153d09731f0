#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "lib/platform/win32.h"

namespace qm::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Older consoles fail a single write of some tens of thousands of
// characters for want of room in their shared buffer: the text goes out in
// pieces well below that, never between the two halves of a surrogate pair.
constexpr size_t kConsolePiece = 8192;

Error WriteConsoleText(HANDLE h, std::u16string_view text) {
  while (!text.empty()) {
    size_t n = text.size() < kConsolePiece ? text.size() : kConsolePiece;
    if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    DWORD written = 0;
    if (!::WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(n),
                         &written, nullptr)) {
      return Error(win32::SystemMessage(::GetLastError()));
    }
    if (written == 0) return Error(win32::SystemMessage(ERROR_WRITE_FAULT));
    text.remove_prefix(written);
  }
  return {};
}

}  // namespace

// A console shows the bytes of WriteFile in its own code page, which is
// seldom UTF-8: the text goes to it in UTF-16, which it shows as it is.
// Files and pipes get the UTF-8 bytes unchanged, the same as on Linux.
StreamSink StdStreamSink(StdStream stream) {
  HANDLE h = ::GetStdHandle(stream == StdStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!win32::IsConsole(h)) {
    return {[stream](std::string_view data) { return WriteAll(stream, data); }, nullptr};
  }
  return WideTextSink([h](std::u16string_view text) { return WriteConsoleText(h, text); });
}

}  // namespace qm::platform
