#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "lib/fs/basicfs.h"
#include "lib/fs/paths.h"

namespace qm::fs::sys {
namespace {

Error PathError(std::string_view op, const std::string& path, int code) {
  std::string msg(op);
  msg.append(" ").append(path).append(": ").append(std::strerror(code));
  return Error(std::move(msg));
}

// A path with a NUL byte would be cut short by the system call.
bool HasNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  if (HasNul(path)) return {{}, PathError("stat", path, EINVAL)};
  struct stat st;
  int rc;
  do {
    rc = ::stat(path.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return {{}, PathError("stat", path, errno)};
  FileMode mode = static_cast<FileMode>(st.st_mode) & kModePerm;
  if (S_ISDIR(st.st_mode)) mode |= kModeDir;
  Time mtime{std::chrono::seconds(st.st_mtim.tv_sec) +
             std::chrono::nanoseconds(st.st_mtim.tv_nsec)};
  return {FileInfo(Base(PathFlavor::kPosix, path), static_cast<int64_t>(st.st_size), mode, mtime),
          {}};
}

Error Remove(const std::string& path) {
  if (HasNul(path)) return PathError("remove", path, EINVAL);
  if (::unlink(path.c_str()) == 0) return {};
  int unlink_err = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  int rmdir_err = errno;
  // Systems differ in what unlink says for a directory, but rmdir of a file
  // is always ENOTDIR: then the unlink error is the one that explains.
  return PathError("remove", path, rmdir_err == ENOTDIR ? unlink_err : rmdir_err);
}

Error Mkdir(const std::string& path, FileMode perm) {
  if (HasNul(path)) return PathError("mkdir", path, EINVAL);
  if (::mkdir(path.c_str(), static_cast<mode_t>(perm & kModePerm)) == 0) return {};
  return PathError("mkdir", path, errno);
}

Error Hide(const std::string&) {
  // Hiding here is a matter of a leading dot in the name; renaming a user's
  // entry to hide it is not ours to do, so there is nothing to change.
  return {};
}

std::string CurrentDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace qm::fs::sys
