#include "lib/fs/paths.h"

#include <algorithm>

#include "lib/platform/os.h"
#include "lib/text/ascii.h"

namespace qm::fs {
namespace {

bool IsWinSlash(char c) {
  return c == '\\' || c == '/';
}

// path begins with prefix (ASCII case ignored, either slash matching either
// slash) and the prefix ends there: at the end of path or before a slash.
bool HasPrefixFold(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (IsWinSlash(prefix[i])) {
      if (!IsWinSlash(path[i])) return false;
    } else if (text::AsciiLower(prefix[i]) != text::AsciiLower(path[i])) {
      return false;
    }
  }
  return path.size() == prefix.size() || IsWinSlash(path[prefix.size()]);
}

// Position of the separator ending the share name of a UNC path whose host
// starts at `from`, or the whole length.
size_t UncLength(std::string_view path, size_t from) {
  int count = 0;
  for (size_t i = from; i < path.size(); ++i) {
    if (IsWinSlash(path[i]) && ++count == 2) return i;
  }
  return path.size();
}

std::string FromSlash(PathFlavor flavor, std::string s) {
  if (flavor == PathFlavor::kWindows) std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Builds the cleaned path in place of the input and remembers whether the
// output ever differed from the input text, which decides one Windows rule.
class CleanBuffer {
 public:
  explicit CleanBuffer(std::string_view path) : path_(path) {}

  void Append(char c) {
    if (!changed_ && (w_ >= path_.size() || path_[w_] != c)) {
      changed_ = true;
      out_.assign(path_.substr(0, w_));
    }
    if (changed_) {
      out_.resize(w_);
      out_.push_back(c);
    }
    ++w_;
  }
  char At(size_t i) const { return changed_ ? out_[i] : path_[i]; }
  size_t& Width() { return w_; }
  bool Changed() const { return changed_; }
  std::string Text() const {
    return changed_ ? out_.substr(0, w_) : std::string(path_.substr(0, w_));
  }

 private:
  std::string_view path_;
  std::string out_;
  size_t w_ = 0;
  bool changed_ = false;
};

}  // namespace

EnvLookup SystemEnv() {
  return [](std::string_view name) { return platform::Getenv(name); };
}

EnvLookup FixedEnv(PathFlavor flavor, std::vector<std::pair<std::string, std::string>> vars) {
  return [flavor, vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, value] : vars) {
      if (flavor == PathFlavor::kWindows ? text::EqualFoldAscii(key, name) : key == name)
        return value;
    }
    return std::nullopt;
  };
}

char Separator(PathFlavor flavor) {
  return flavor == PathFlavor::kWindows ? '\\' : '/';
}

bool IsSeparator(PathFlavor flavor, char c) {
  return flavor == PathFlavor::kWindows ? IsWinSlash(c) : c == '/';
}

size_t VolumeNameLength(PathFlavor flavor, std::string_view path) {
  if (flavor == PathFlavor::kPosix) return 0;
  if (path.size() >= 2 && path[1] == ':') return 2;  // drive letter
  if (path.empty() || !IsWinSlash(path[0])) return 0;
  if (HasPrefixFold(path, "\\\\.\\UNC")) return UncLength(path, 8);
  if (HasPrefixFold(path, "\\\\.") || HasPrefixFold(path, "\\\\?") || HasPrefixFold(path, "\\??")) {
    // Device paths: the prefix and the next element form the volume.
    if (path.size() == 3) return 3;
    for (size_t i = 4; i < path.size(); ++i) {
      if (IsWinSlash(path[i])) return i;
    }
    return path.size();
  }
  if (path.size() >= 2 && IsWinSlash(path[1])) return UncLength(path, 2);
  return 0;
}

std::string Clean(PathFlavor flavor, std::string_view original) {
  const bool win = flavor == PathFlavor::kWindows;
  const char sep = Separator(flavor);
  size_t vol_len = VolumeNameLength(flavor, original);
  std::string_view path = original.substr(vol_len);
  if (path.empty()) {
    if (vol_len > 1 && IsWinSlash(original[0]) && IsWinSlash(original[1])) {
      return FromSlash(flavor, std::string(original));  // a UNC volume alone
    }
    return std::string(original) + ".";
  }
  const bool rooted = IsSeparator(flavor, path[0]);
  const size_t n = path.size();
  CleanBuffer out(path);
  size_t r = 0;
  size_t dotdot = 0;
  if (rooted) {
    out.Append(sep);
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(flavor, path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || IsSeparator(flavor, path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' &&
               (r + 2 == n || IsSeparator(flavor, path[r + 2]))) {
      r += 2;
      size_t& w = out.Width();
      if (w > dotdot) {
        --w;
        while (w > dotdot && !IsSeparator(flavor, out.At(w))) --w;
      } else if (!rooted) {
        if (w > 0) out.Append(sep);
        out.Append('.');
        out.Append('.');
        dotdot = out.Width();
      }
    } else {
      if ((rooted && out.Width() != 1) || (!rooted && out.Width() != 0)) out.Append(sep);
      for (; r < n && !IsSeparator(flavor, path[r]); ++r) out.Append(path[r]);
    }
  }
  if (out.Width() == 0) out.Append('.');
  std::string cleaned = out.Text();
  if (win && vol_len == 0 && out.Changed()) {
    // A first element holding ":" must not turn into a drive ("a/../c:"), and
    // a cleaned path must not turn into a device path ("\a\..\??\c:").
    bool colon = false;
    for (char c : cleaned) {
      if (IsWinSlash(c)) break;
      if (c == ':') {
        colon = true;
        break;
      }
    }
    if (colon) {
      cleaned.insert(0, ".\\");
    } else if (cleaned.size() >= 3 && IsWinSlash(cleaned[0]) && cleaned[1] == '?' &&
               cleaned[2] == '?') {
      cleaned.insert(0, "\\.");
    }
  }
  return FromSlash(flavor, std::string(original.substr(0, vol_len)) + cleaned);
}

std::string Dir(PathFlavor flavor, std::string_view path) {
  size_t vol = VolumeNameLength(flavor, path);
  size_t i = path.size();
  while (i > vol && !IsSeparator(flavor, path[i - 1])) --i;
  std::string_view rest = path.substr(vol, i - vol);
  // Separators right after the volume are its root, not the start of another
  // volume: "\\server\share\\" has the directory "\\server\share\".
  size_t lead = 0;
  while (lead < rest.size() && IsSeparator(flavor, rest[lead])) ++lead;
  std::string dir;
  if (lead > 1) {
    std::string rooted(1, Separator(flavor));
    rooted.append(rest.substr(lead));
    dir = Clean(flavor, rooted);
  } else {
    dir = Clean(flavor, rest);
  }
  if (dir == "." && vol > 2) return std::string(path.substr(0, vol));  // UNC volume
  return std::string(path.substr(0, vol)) + dir;
}

std::string Base(PathFlavor flavor, std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(flavor, path.back())) path.remove_suffix(1);
  path.remove_prefix(VolumeNameLength(flavor, path));
  size_t i = path.size();
  while (i > 0 && !IsSeparator(flavor, path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return std::string(1, Separator(flavor));
  return std::string(path);
}

std::string Join(PathFlavor flavor, std::initializer_list<std::string_view> elems) {
  std::string b;
  if (flavor == PathFlavor::kPosix) {
    for (std::string_view e : elems) {
      if (e.empty()) continue;
      if (!b.empty()) b.push_back('/');
      b.append(e);
    }
    return b.empty() ? b : Clean(flavor, b);
  }
  char last = 0;
  for (std::string_view e : elems) {
    if (b.empty()) {
      // the first non-empty element goes in unchanged
    } else if (IsWinSlash(last)) {
      // Joining must not create a UNC path from elements that are not one.
      while (!e.empty() && IsWinSlash(e[0])) e.remove_prefix(1);
      if (b.size() == 1 && HasPrefixFold(e, "??")) b.append(".\\");
    } else if (last == ':') {
      // "C:" + "f" stays relative to drive C's current directory.
    } else {
      b.push_back('\\');
      last = '\\';
    }
    if (!e.empty()) {
      b.append(e);
      last = e.back();
    }
  }
  return b.empty() ? b : Clean(flavor, b);
}

bool IsAbs(PathFlavor flavor, std::string_view path) {
  if (flavor == PathFlavor::kPosix) return !path.empty() && path[0] == '/';
  size_t vol = VolumeNameLength(flavor, path);
  if (vol == 0) return false;
  if (IsWinSlash(path[0]) && IsWinSlash(path[1])) return true;
  path.remove_prefix(vol);
  return !path.empty() && IsWinSlash(path[0]);
}

std::string Abs(PathFlavor flavor, std::string_view path, std::string_view cwd) {
  if (IsAbs(flavor, path)) return Clean(flavor, path);
  if (flavor == PathFlavor::kWindows) {
    size_t vol = VolumeNameLength(flavor, path);
    if (vol == 0 && !path.empty() && IsWinSlash(path[0])) {
      // Rooted on the current volume.
      return Clean(flavor,
                   std::string(cwd.substr(0, VolumeNameLength(flavor, cwd))) + std::string(path));
    }
    if (vol == 2) {
      // Drive-relative: the current directory if it is on that drive.
      std::string_view rest = path.substr(2);
      if (VolumeNameLength(flavor, cwd) == 2 &&
          text::EqualFoldAscii(cwd.substr(0, 2), path.substr(0, 2))) {
        return Join(flavor, {cwd, rest});
      }
      return Clean(flavor, std::string(path.substr(0, 2)) + "\\" + std::string(rest));
    }
  }
  return Join(flavor, {cwd, path});
}

Result<std::string> Canonicalize(PathFlavor flavor, std::string_view name) {
  const Error not_relative("not a relative path");
  const char sep = Separator(flavor);
  if (name.size() >= 2 && name[0] == sep && name[1] == sep) {
    // A double separator on Windows means a network share, never a name
    // below the root.
    return {"", not_relative};
  }
  std::string file = Clean(flavor, name);
  if (file == ".." || (file.size() > 2 && file[0] == '.' && file[1] == '.' && file[2] == sep)) {
    return {"", not_relative};
  }
  if (!file.empty() && file[0] == sep) {
    if (file.size() == 1) return {".", {}};
    return {file.substr(1), {}};
  }
  return {std::move(file), {}};
}

std::string LongFilenameSupport(PathFlavor flavor, std::string_view path) {
  if (flavor == PathFlavor::kWindows && IsAbs(flavor, path) &&
      !(path.size() >= 2 && path[0] == '\\' && path[1] == '\\')) {
    return "\\\\?\\" + std::string(path);
  }
  return std::string(path);
}

Result<std::string> HomeDir(PathFlavor flavor, const EnvLookup& env) {
  auto get = [&env](std::string_view name) { return env(name).value_or(""); };
  std::string home;
  if (flavor == PathFlavor::kWindows) {
    std::string drive = get("HomeDrive");
    std::string path = get("HomePath");
    home = Join(flavor, {drive, path});
    if (home.empty()) home = get("UserProfile");
  } else {
    home = get("HOME");
  }
  if (home.empty()) {
    return {"", Error("no home directory found - set $HOME (or the platform equivalent)")};
  }
  return {std::move(home), {}};
}

Result<std::string> ExpandTilde(PathFlavor flavor, std::string_view path, const EnvLookup& env) {
  if (path == "~") return HomeDir(flavor, env);
  std::string p = FromSlash(flavor, std::string(path));
  if (p.size() < 2 || p[0] != '~' || p[1] != Separator(flavor)) return {std::move(p), {}};
  Result<std::string> home = HomeDir(flavor, env);
  if (home.error) return {"", home.error};
  return {Join(flavor, {home.value, std::string_view(p).substr(2)}), {}};
}

Result<std::string> ExpandTilde(std::string_view path) {
  return ExpandTilde(kNative, path, SystemEnv());
}

namespace {

// True for a POSIX path that starts at the root and has no empty, "." or ".."
// element and no separator at its end: Clean returns such a path unchanged.
bool IsCleanAbsolutePosix(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string NormalizeRoot(PathFlavor flavor, std::string_view root, const EnvLookup& env,
                          std::string_view cwd) {
  // Folder paths are mostly written clean and absolute. For POSIX such a
  // root is its own directory (the separator added below is taken off
  // again), has no tilde to expand, needs no working directory and no
  // prefix: it comes out as it went in, so the copies below are spared.
  if (flavor == PathFlavor::kPosix && IsCleanAbsolutePosix(root)) return std::string(root);
  std::string with_sep(root);
  with_sep.push_back(Separator(flavor));
  std::string path = Dir(flavor, with_sep);
  if (Result<std::string> expanded = ExpandTilde(flavor, path, env); !expanded.error) {
    path = std::move(expanded.value);
  }
  if (!IsAbs(flavor, path) && !cwd.empty()) path = Abs(flavor, path, cwd);
  return LongFilenameSupport(flavor, path);
}

std::vector<std::string> SplitPathExt(std::string_view value) {
  std::vector<std::string> exts;
  while (!value.empty()) {
    size_t semi = value.find(';');
    std::string_view part = value.substr(0, semi);
    if (!part.empty()) {
      std::string ext(part);
      for (char& c : ext) c = text::AsciiLower(c);
      exts.push_back(std::move(ext));
    }
    if (semi == std::string_view::npos) break;
    value.remove_prefix(semi + 1);
  }
  return exts;
}

namespace {
std::vector<std::string>& PathExtList() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

void ReadPathExt() {
  PathExtList() = SplitPathExt(platform::Getenv("PATHEXT").value_or(""));
}

const std::vector<std::string>& PathExt() {
  return PathExtList();
}

}  // namespace qm::fs
