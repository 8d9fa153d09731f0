#include "lib/platform/long_path.h"

#include <vector>

#include "lib/platform/utf16.h"

namespace qm::platform {
namespace {

bool IsSlash(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "\\?\...", "\\.\...", "\??\..." (either slash for the first three forms
// but the last, which the system takes only with backslashes): paths the
// system passes on without resolving them as file names.
bool IsDevicePath(std::string_view p) {
  if (p.size() >= 4 && p[0] == '\\' && p[1] == '?' && p[2] == '?' && p[3] == '\\') return true;
  return p.size() >= 4 && IsSlash(p[0]) && IsSlash(p[1]) && (p[2] == '?' || p[2] == '.') &&
         IsSlash(p[3]);
}

bool IsDriveAbsolute(std::string_view p) {
  return p.size() >= 3 && IsLetter(p[0]) && p[1] == ':' && IsSlash(p[2]);
}

bool IsUnc(std::string_view p) {
  return p.size() >= 3 && IsSlash(p[0]) && IsSlash(p[1]) && !IsSlash(p[2]);
}

// The elements of rest joined by "\" after "." and ".." are resolved
// (".." never climbs above the start), with a trailing separator kept.
std::string CleanElements(std::string_view rest) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSlash(rest[end])) ++end;
    std::string_view element = rest.substr(start, end - start);
    if (element == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!element.empty() && element != ".") {
      kept.push_back(element);
    }
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(kept[i]);
  }
  if (!kept.empty() && !rest.empty() && IsSlash(rest.back())) out.push_back('\\');
  return out;
}

// The extended-length form of an absolute path, or "" when full is none.
std::string Extended(std::string_view full) {
  if (IsDriveAbsolute(full)) {
    std::string out = "\\\\?\\";
    out.append(full.substr(0, 2)).push_back('\\');
    return out + CleanElements(full.substr(3));
  }
  if (IsUnc(full)) {
    // The server and the share are the root: ".." stays below them.
    std::string_view rest = full.substr(2);
    size_t server_end = 0;
    while (server_end < rest.size() && !IsSlash(rest[server_end])) ++server_end;
    if (server_end == rest.size()) return "";  // a server without a share
    size_t share_end = server_end + 1;
    while (share_end < rest.size() && !IsSlash(rest[share_end])) ++share_end;
    if (share_end == server_end + 1) return "";
    std::string out = "\\\\?\\UNC\\";
    out.append(rest.substr(0, server_end)).push_back('\\');
    out.append(rest.substr(server_end + 1, share_end - server_end - 1));
    std::string below = share_end < rest.size() ? CleanElements(rest.substr(share_end + 1)) : "";
    if (!below.empty()) out.append("\\").append(below);
    return out;
  }
  return "";
}

}  // namespace

std::string LongPathForm(std::string_view path, const FullPathFn& full_path) {
  if (path.empty() || IsDevicePath(path)) return std::string(path);
  const bool absolute = IsDriveAbsolute(path) || IsUnc(path);
  const bool long_text = Utf16Length(path) >= kMaxPath;
  if (absolute && !long_text) return std::string(path);
  std::string full = full_path ? full_path(path) : std::string();
  if (full.empty()) {
    if (!absolute) return std::string(path);  // let the system say what is wrong
    full = path;
  }
  if (IsDevicePath(full)) return full;
  if (!long_text && Utf16Length(full) < kMaxPath) return std::string(path);
  std::string extended = Extended(full);
  return extended.empty() ? std::string(path) : extended;
}

}  // namespace qm::platform
