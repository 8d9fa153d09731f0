#pragma once

// Test support: symbolic links to files, made the way users of each system
// get them. Under wine a Windows program cannot make one (the call reports
// success and makes nothing), so the host system makes it: the links that
// users of wine have are the host's. Header-only, shared by the tests of the
// file systems and of the marker repair.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm::testsupport {

namespace stdfs = std::filesystem;

inline std::string Content(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// How MakeLink made its link.
enum class LinkKind {
  kNone,    // not at all
  kSystem,  // a symbolic link of the system the program runs on
  kHost,    // under wine, a link of the host system, which wine follows
};

#ifdef _WIN32
// A function of wine's, found at run time: present only under wine.
template <class F>
inline F WineFunction(const char* name) {
  FARPROC proc = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

inline std::wstring UnixName(const stdfs::path& p) {
  auto unix_name = WineFunction<char* (*)(const wchar_t*)>("wine_get_unix_file_name");
  char* name = unix_name != nullptr ? unix_name(p.c_str()) : nullptr;
  if (name == nullptr) return L"";
  std::string utf8(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return stdfs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// Under wine, runs the host's `program` with `options` on the host's names
// of `entries`, and waits until `watched` exists, or with `exists` false no
// longer does: wine gives no handle to wait on for a host program. False when
// not under wine or when nothing showed in time.
inline bool RunOnHost(const char* program, const std::wstring& options,
                      const std::vector<stdfs::path>& entries, const stdfs::path& watched,
                      bool exists) {
  auto dos_name = WineFunction<wchar_t* (*)(const char*)>("wine_get_dos_file_name");
  wchar_t* dos_program = dos_name != nullptr ? dos_name(program) : nullptr;
  if (dos_program == nullptr) return false;
  std::wstring app(dos_program);
  ::HeapFree(::GetProcessHeap(), 0, dos_program);
  std::wstring cmd = L"host " + options;
  for (const stdfs::path& entry : entries) {
    std::wstring name = UnixName(entry);
    if (name.empty()) return false;
    cmd += L" \"" + name + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
    return false;
  }
  if (pi.hProcess != nullptr) ::CloseHandle(pi.hProcess);
  if (pi.hThread != nullptr) ::CloseHandle(pi.hThread);
  for (int i = 0; i < 200; ++i) {
    if ((::GetFileAttributesW(watched.c_str()) != INVALID_FILE_ATTRIBUTES) == exists) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
#endif

// Makes `link` a symbolic link to the file `target`, or says in `why` what
// kept it from that.
inline LinkKind MakeLink(const stdfs::path& target, const stdfs::path& link, std::string& why) {
#ifdef _WIN32
  // Windows lets only developer mode or a privilege make links; wine answers
  // that it made one and makes nothing.
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    DWORD attrs = ::GetFileAttributesW(link.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return LinkKind::kSystem;
    }
    why = "CreateSymbolicLinkW reported success but made no link";
  } else {
    why = "CreateSymbolicLinkW failed with error " + std::to_string(::GetLastError()) +
          " (it needs developer mode or the privilege to create symbolic links)";
  }
  // Under wine the links users have are the host's.
  if (RunOnHost("/bin/ln", L"-s --", {target, link}, link, true)) return LinkKind::kHost;
  return LinkKind::kNone;
#else
  if (::symlink(target.c_str(), link.c_str()) == 0) return LinkKind::kSystem;
  why = std::string("symlink: ") + std::strerror(errno);
  return LinkKind::kNone;
#endif
}

}  // namespace qm::testsupport
