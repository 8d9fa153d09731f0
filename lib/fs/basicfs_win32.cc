#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "lib/fs/basicfs.h"
#include "lib/fs/paths.h"
#include "lib/platform/win32.h"

namespace qm::fs::sys {
namespace {

using platform::win32::Narrow;
using platform::win32::Widen;

Error PathError(std::string_view op, const std::string& path, DWORD code) {
  return platform::win32::SystemError(op, path, code);
}

// The wide form of a path, or false for a path the system cannot name (a NUL
// byte would cut it short).
bool WidePath(const std::string& path, std::wstring& out) {
  if (path.find('\0') != std::string::npos) return false;
  out = Widen(path);
  return true;
}

Time FromFiletime(FILETIME ft) {
  // 100-nanosecond intervals since 1601-01-01.
  int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  constexpr int64_t kEpochDelta = 116444736000000000;  // 1601 to 1970
  return Time{std::chrono::nanoseconds((ticks - kEpochDelta) * 100)};
}

FileInfo MakeInfo(const std::string& path, DWORD attrs, int64_t size, FILETIME mtime) {
  FileMode mode = (attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) mode |= kModeDir | 0111;
  std::string name = Base(PathFlavor::kWindows, path);
  mode = WindowsFileMode(mode, name, PathExt());
  return FileInfo(std::move(name), size, mode, FromFiletime(mtime));
}

// The normalized name of an open entry with its volume's device name, or
// empty when the system cannot tell.
std::wstring FinalName(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n);  // too small: n counts the terminator as well
  }
  return {};
}

// Whether a handle opened on the entry at `path` without following links
// shows another entry than the one its directory lists under that name. wine
// follows the links the host system made even when told not to, and removing
// through such a handle, or by name, would remove the target and keep the
// link. Where the system cannot say, the entry counts as itself.
bool OpensAnotherEntry(HANDLE h, const std::wstring& path) {
  std::wstring entry = FinalName(h);
  size_t sep = path.find_last_of(L"\\/");
  if (entry.empty() || sep == std::wstring::npos) return false;
  std::wstring parent = path.substr(0, sep);
  if (parent.empty() || parent.back() == L':') parent += L'\\';
  // The directory is resolved as any path to it is, links and all.
  HANDLE dir = ::CreateFileW(parent.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  std::wstring expected = FinalName(dir);
  ::CloseHandle(dir);
  if (expected.empty()) return false;
  // The listed name, as the path may spell it in another case or short form.
  WIN32_FIND_DATAW data;
  HANDLE find =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  if (expected.back() != L'\\') expected += L'\\';
  expected += data.cFileName;
  return ::CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), expected.data(),
                                static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

enum class LinkRemoval { kNotALink, kRemoved, kRefused };

// Removes the entry open as `h` if it is a link (a reparse point that stands
// for another name: symbolic link or junction), by marking the handle for
// removal. Other reparse points are files whose drivers should see the
// removal by name. kNotALink also when marking fails, so that removal by name
// can try (and explain a failure the usual way).
LinkRemoval RemoveLink(HANDLE h, const std::wstring& path) {
  if (OpensAnotherEntry(h, path)) return LinkRemoval::kRefused;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return LinkRemoval::kNotALink;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) {
    return LinkRemoval::kNotALink;
  }
  return LinkRemoval::kRemoved;
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  std::wstring wpath;
  if (!WidePath(path, wpath)) return {{}, PathError("stat", path, ERROR_INVALID_NAME)};
  // Opening the entry follows links; backup semantics allow directories.
  HANDLE h = ::CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {{}, PathError("stat", path, ::GetLastError())};
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = ::GetFileInformationByHandle(h, &info);
  DWORD code = ok ? 0 : ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return {{}, PathError("stat", path, code)};
  int64_t size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return {MakeInfo(path, info.dwFileAttributes, size, info.ftLastWriteTime), {}};
}

Error Remove(const std::string& path) {
  std::wstring wpath;
  if (!WidePath(path, wpath)) return PathError("remove", path, ERROR_INVALID_NAME);
  // A link is removed through a handle on the link itself: removing it by
  // name must not be left to each system's idea of whether names follow links.
  HANDLE h =
      ::CreateFileW(wpath.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    LinkRemoval removal = RemoveLink(h, wpath);
    ::CloseHandle(h);  // a pending removal takes effect here
    if (removal == LinkRemoval::kRemoved) return {};
    if (removal == LinkRemoval::kRefused) {
      return Error("remove " + path +
                   ": the link cannot be removed here without removing its target");
    }
  }
  // Anything else, including an entry the handle could not be opened on,
  // goes by name, whose errors are the ones users know.
  if (::DeleteFileW(wpath.c_str())) return {};
  DWORD file_err = ::GetLastError();
  if (::RemoveDirectoryW(wpath.c_str())) return {};
  DWORD dir_err = ::GetLastError();
  DWORD err = file_err;
  if (dir_err != file_err) {
    // Both failed: the attributes tell which of the two errors explains.
    DWORD attrs = ::GetFileAttributesW(wpath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      err = ::GetLastError();
    } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      err = dir_err;
    } else if (attrs & FILE_ATTRIBUTE_READONLY) {
      // A read-only file can be removed once the flag is cleared.
      if (::SetFileAttributesW(wpath.c_str(), attrs & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        if (::DeleteFileW(wpath.c_str())) return {};
        err = ::GetLastError();
      }
    }
  }
  return PathError("remove", path, err);
}

Error Mkdir(const std::string& path, FileMode) {
  // Permission bits have no counterpart here; the directory inherits the
  // access rules of its parent.
  std::wstring wpath;
  if (!WidePath(path, wpath)) return PathError("mkdir", path, ERROR_INVALID_NAME);
  if (::CreateDirectoryW(wpath.c_str(), nullptr)) return {};
  return PathError("mkdir", path, ::GetLastError());
}

Error Hide(const std::string& path) {
  std::wstring wpath;
  if (!WidePath(path, wpath)) return PathError("hide", path, ERROR_INVALID_NAME);
  DWORD attrs = ::GetFileAttributesW(wpath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return PathError("hide", path, ::GetLastError());
  if (!::SetFileAttributesW(wpath.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN)) {
    return PathError("hide", path, ::GetLastError());
  }
  return {};
}

std::string CurrentDir() {
  DWORD n = ::GetFullPathNameW(L".", 0, nullptr, nullptr);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = ::GetFullPathNameW(L".", n, buf.data(), nullptr);
  if (n == 0 || n >= buf.size()) return "";
  return Narrow(buf.data(), static_cast<int>(n));
}

}  // namespace qm::fs::sys
