/*
 * Turns names relative to a folder into full paths and passes them to the system calls in sys.
 * Each disk operation first gets its path from Rooted and returns Rooted's error before any system
 * call is made; the location argument is not consulted. The constructor stores its root as given,
 * so NewBasicFilesystem normalises the root before it builds the object.
 */
#include "lib/fs/basicfs.h"

#include "lib/fs/paths.h"
#include "lib/text/ascii.h"

namespace qm::fs {

namespace {

// The program never changes its working directory, so it is asked for once
// rather than once per folder.
const std::string& WorkingDirectory() {
  // The first call fixes the value for the rest of the run, even if it is empty because the
  // directory could not be determined.
  static const std::string cwd = sys::CurrentDir();
  return cwd;
}

}  // namespace

std::shared_ptr<BasicFilesystem> NewBasicFilesystem(std::string_view root) {
  return std::make_shared<BasicFilesystem>(
      NormalizeRoot(kNative, root, SystemEnv(), WorkingDirectory()));
}

Result<std::string> BasicFilesystem::Rooted(std::string_view name) const {
  if (root_.empty()) return {"", Error("filename is invalid")};
  Result<std::string> rel = Canonicalize(kNative, name);
  if (rel.error) return rel;
  return {Join(kNative, {root_, rel.value}), {}};
}

Result<FileInfo> BasicFilesystem::Stat(std::string_view name, Location) {
  Result<std::string> path = Rooted(name);
  if (path.error) return {{}, path.error};
  return sys::Stat(path.value);
}

Error BasicFilesystem::Remove(std::string_view name, Location) {
  Result<std::string> path = Rooted(name);
  if (path.error) return path.error;
  return sys::Remove(path.value);
}

Error BasicFilesystem::Mkdir(std::string_view name, FileMode perm, Location) {
  Result<std::string> path = Rooted(name);
  if (path.error) return path.error;
  return sys::Mkdir(path.value, perm);
}

Error BasicFilesystem::Hide(std::string_view name, Location) {
  Result<std::string> path = Rooted(name);
  if (path.error) return path.error;
  return sys::Hide(path.value);
}

std::string BasicFilesystem::URI() const {
  std::string_view root = root_;
  if (root.substr(0, 4) == "\\\\?\\") root.remove_prefix(4);
  return std::string(root);
}

FileMode WindowsFileMode(FileMode mode, std::string_view name,
                         const std::vector<std::string>& exts) {
  // The last dot or separator decides: in "a.exe\b" it is the backslash, so the dot in the
  // directory's name does not start an extension.
  size_t dot = name.find_last_of(".\\/");
  if (dot != std::string_view::npos && name[dot] == '.') {
    std::string ext(name.substr(dot));
    for (char& c : ext) c = text::AsciiLower(c);
    for (const std::string& e : exts) {
      if (e == ext) {
        mode |= 0111;
        break;
      }
    }
  }
  // The system has no group or other permissions to speak of; leave them
  // read-only rather than claim write access.
  return mode & ~FileMode{0022};
}

}  // namespace qm::fs
