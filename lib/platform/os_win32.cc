#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "lib/platform/long_path.h"
#include "lib/platform/os.h"
#include "lib/platform/settle.h"
#include "lib/platform/win32.h"

namespace qm::platform {

using win32::Narrow;
using win32::SystemError;
using win32::SystemMessage;
using win32::Widen;

namespace {

// Reads a stream to its end into out, with check looking at the head first
// (see HeadCheck): reads stop at the head's end until it has looked.
// read_some(buf, n, got) reads up to n bytes, got 0 at the end; it returns
// 0 or the system's error code.
template <typename ReadSome>
Error ReadAll(ReadSome&& read_some, size_t initial, std::string& out, std::string_view name,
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
    size_t got = 0;
    if (unsigned long code = read_some(out.data() + used, want, got)) {
      out.clear();
      return SystemError("read", name, code);
    }
    if (got == 0) break;
    used += got;
  }
  out.resize(used);
  return {};
}

// Reads h to its end (a file, a pipe, a device) into out.
Error ReadHandle(HANDLE h, size_t initial, std::string& out, std::string_view name,
                 const HeadCheck* check) {
  auto read_some = [h](char* buf, size_t n, size_t& got) -> unsigned long {
    DWORD done = 0;
    got = 0;
    if (!::ReadFile(h, buf, static_cast<DWORD>(n), &done, nullptr)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is done
      return code;
    }
    got = done;
    return 0;
  };
  return ReadAll(read_some, initial, out, name, check);
}

// The absolute form of a path as the system resolves it, or "".
std::string FullPathName(std::string_view path) {
  std::wstring wide = Widen(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return "";
    if (n < full.size()) {
      full.resize(n);
      return Narrow(full);
    }
    full.resize(n);  // the size asked for, terminator included
  }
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

namespace {

// What a file looks like from its handle: its length and the time of its
// last change (100 ns since 1601).
struct Stamp {
  uint64_t size = 0;
  uint64_t changed = 0;
  bool operator==(const Stamp&) const = default;
};

bool StampOf(HANDLE h, Stamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  stamp.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.changed =
      (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return true;
}

uint64_t Now() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

// A file time (100 ns units since 1601) in nanoseconds since 1970.
int64_t UnixNanoseconds(uint64_t file_time) {
  constexpr int64_t k1601To1970 = 116444736000000000;
  return (static_cast<int64_t>(file_time) - k1601To1970) * 100;
}

// Positioned reads of h; a synchronous handle's position moves with them.
Result<size_t> ReadHandleAt(HANDLE h, char* buf, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD want = n - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n - done);
    DWORD got = 0;
    if (!::ReadFile(h, buf + done, want, &got, &at)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return {done, Error(SystemMessage(code))};
    }
    if (got == 0) break;
    done += got;
  }
  return {done, {}};
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, const HeadCheck* check) {
  // A NUL would cut the name short and open another file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {"",
            SystemError("open", path, path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME)};
  }
  // A long path is opened in its extended-length form, which the system
  // takes whatever its length; errors name the path as it was given.
  const std::wstring name = Widen(LongPathForm(path, FullPathName));
  // Others may go on reading, writing, renaming or deleting the file while
  // it is read, as they may on other systems.
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    // A directory cannot be opened as a file, and the system says only
    // "Access denied.": say what the reader on Linux says.
    DWORD attrs =
        code == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {"", Error("read " + path + ": Is a directory")};
    }
    return {"", SystemError("open", path, code)};
  }
  const uint64_t opened = Now();
  // A disk file is read until what was read is the file at one moment: its
  // length and last change the same before and after the read, and, where
  // it may still be in the middle of a write (settle.h), the same text when
  // read once more. Anything else (a pipe, a device) is read once.
  const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  const PositionedRead read_at = [h](char* buf, size_t n, uint64_t offset) {
    return ReadHandleAt(h, buf, n, offset);
  };
  Result<std::string> r;
  for (int reads = 1;; ++reads) {
    Stamp before, after;
    const bool stamped = disk && StampOf(h, before);
    const bool racy =
        stamped && MayStillBeWritten(UnixNanoseconds(before.changed), UnixNanoseconds(opened));
    const HeadCheck twice = racy && check != nullptr ? CheckedTwice(*check, read_at) : HeadCheck();
    LARGE_INTEGER start{};
    if (reads > 1) ::SetFilePointerEx(h, start, nullptr, FILE_BEGIN);
    const size_t hint = stamped && before.size > 0 ? static_cast<size_t>(before.size) + 1 : 0;
    r.error = ReadHandle(h, hint, r.value, path, twice ? &twice : check);
    if (r.error || !stamped) break;
    bool same = StampOf(h, after) && after == before && r.value.size() == before.size;
    if (same && racy) {
      ++reads;
      Result<bool> again = ReadsSameAgain(r.value, read_at);
      if (again.error) {
        r.error = Error("read " + path + ": " + again.error.message());
        break;
      }
      same = again.value && StampOf(h, after) && after == before;
    }
    if (same) break;
    if (reads >= kMostReadsOfAChangingFile) {
      r.error = FileChangedError(path);
      break;
    }
  }
  ::CloseHandle(h);
  if (r.error) r.value.clear();
  return r;
}

Result<std::string> ReadStdin(const HeadCheck* check) {
  Result<std::string> r;
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (win32::IsConsole(h)) {
    // Bytes read from a console are in its code page, and a line typed in
    // it ends in CR LF: the text comes in UTF-16 and is made into the
    // document the same text redirected from a file would give.
    win32::ConsoleReader console(h);
    auto read_some = [&console](char* buf, size_t n, size_t& got) {
      return console.Read(buf, n, got);
    };
    r.error = ReadAll(read_some, 512, r.value, "stdin", check);
    return r;
  }
  r.error = ReadHandle(h, 512, r.value, "stdin", check);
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
