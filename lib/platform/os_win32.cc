#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "lib/platform/os.h"
#include "lib/platform/win32.h"

namespace qm::platform {

using win32::Narrow;
using win32::SystemError;
using win32::SystemMessage;
using win32::Widen;

namespace {

// Reads h to its end into out, with check looking at the head first (see
// HeadCheck): reads stop at the head's end until it has looked.
Error ReadHandle(HANDLE h, size_t initial, std::string& out, std::string_view name,
                 const HeadCheck* check) {
  out.resize(initial < 512 ? 512 : initial);
  size_t used = 0;
  bool looked = check == nullptr;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    if (!looked && used == kHeadBytes) {
      looked = true;
      if (Error err = (*check)(std::string_view(out.data(), used))) {
        out.clear();
        return err;
      }
    }
    size_t want = out.size() - used;
    if (!looked && want > kHeadBytes - used) want = kHeadBytes - used;
    if (want > (1u << 30)) want = 1u << 30;
    DWORD got = 0;
    if (!::ReadFile(h, out.data() + used, static_cast<DWORD>(want), &got, nullptr)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;  // the writer is done
      out.clear();
      return SystemError("read", name, code);
    }
    if (got == 0) break;
    used += got;
  }
  out.resize(used);
  return {};
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
  // The narrow arguments are in the ANSI code page; take the wide ones.
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i], static_cast<int>(wcslen(argv[i]))));
  ::LocalFree(argv);
  return args;
}

std::string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    if (buf.size() > 32768) return "";
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> Getenv(std::string_view name) {
  // A NUL would cut the name short and look up another variable.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::wstring wname = Widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // The call leaves the last error alone when it succeeds, and an empty
    // value also gives 0: clear the error first to tell the two apart.
    ::SetLastError(ERROR_SUCCESS);
    DWORD n =
        ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);  // the size asked for, terminator included
  }
}

Result<std::string> Hostname() {
  std::wstring buf(64, L'\0');
  for (;;) {
    DWORD n = static_cast<DWORD>(buf.size());
    if (::GetComputerNameExW(ComputerNameDnsHostname, buf.data(), &n)) {
      return {Narrow(buf.data(), static_cast<int>(n)), {}};
    }
    DWORD code = ::GetLastError();
    // On a too small buffer n is the size needed, terminator included.
    if (code != ERROR_MORE_DATA || n <= buf.size()) {
      return {"", Error("hostname: " + SystemMessage(code))};
    }
    buf.resize(n);
  }
}

Result<std::string> ReadFile(const std::string& path, const HeadCheck* check) {
  // A NUL would cut the name short and open another file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {"",
            SystemError("open", path, path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME)};
  }
  // Others may go on reading, writing, renaming or deleting the file while
  // it is read, as they may on other systems.
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {"", SystemError("open", path, ::GetLastError())};
  LARGE_INTEGER size;
  size_t hint = 0;
  if (::GetFileSizeEx(h, &size) && size.QuadPart > 0) hint = static_cast<size_t>(size.QuadPart) + 1;
  Result<std::string> r;
  r.error = ReadHandle(h, hint, r.value, path, check);
  ::CloseHandle(h);
  if (!r.error && hint > 0 && r.value.size() < hint - 1) {
    // Cut short by another process while it was read: a torn copy.
    r.value.clear();
    r.error = FileChangedError(path);
  }
  return r;
}

Result<std::string> ReadStdin(const HeadCheck* check) {
  Result<std::string> r;
  r.error = ReadHandle(::GetStdHandle(STD_INPUT_HANDLE), 512, r.value, "stdin", check);
  return r;
}

Error WriteAll(StdStream stream, std::string_view data) {
  HANDLE h = ::GetStdHandle(stream == StdStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) {
      return Error(SystemMessage(::GetLastError()));
    }
    data.remove_prefix(written);
  }
  return {};
}

void InitStdStreams() {
  // Bytes go out as they are: no CR is added before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  size_t sep = path.find_last_of("\\/:");
  if (sep != std::string_view::npos && path.size() > 1) path.remove_prefix(sep + 1);
  return path;
}

}  // namespace qm::platform
