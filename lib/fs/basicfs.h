#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fs/unsupportedfs.h"

namespace qm::fs {

// Maps names onto a directory of the real disk. The root is normalised once
// (directory part, tilde, absolute, long-name prefix); creating one does no
// disk input or output.
class BasicFilesystem : public UnsupportedFilesystem {
 public:
  explicit BasicFilesystem(std::string root) : root_(std::move(root)) {}

  Error Hide(std::string_view name, Location loc) override;
  Result<FileInfo> Lstat(std::string_view name, Location loc) override;
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override;
  Error Remove(std::string_view name, Location loc) override;
  Result<FileInfo> Stat(std::string_view name, Location loc) override;
  FilesystemType Type() const override { return FilesystemType::kBasic; }
  std::string URI() const override;
  Error Unhide(std::string_view name, Location loc) override;

  const std::string& Root() const { return root_; }

 private:
  // The full path of a name below the root. Errors: "filename is invalid",
  // "not a relative path".
  Result<std::string> Rooted(std::string_view name) const;

  std::string root_;
};

std::shared_ptr<BasicFilesystem> NewBasicFilesystem(std::string_view root);

// Windows file modes as the folder code expects them: no symbolic-link bit
// on an entry with a size, execute bits for names whose extension (lower
// case) is listed in exts, and no write bits for group and others.
FileMode WindowsFileMode(FileMode mode, int64_t size, std::string_view name,
                         const std::vector<std::string>& exts);

// The system calls behind the basic file system (basicfs_posix.cc or
// basicfs_win32.cc). Paths are full paths in UTF-8; errors read
// "<op> <path>: <system message>".
namespace sys {

Result<FileInfo> Stat(const std::string& path, bool follow_links);
Error Remove(const std::string& path);
Error Mkdir(const std::string& path, FileMode perm);
// Sets or clears the hidden attribute; succeeds without effect where no such
// attribute exists.
Error SetHidden(const std::string& path, bool hidden);
// The current directory, or "" when it cannot be determined.
std::string CurrentDir();

}  // namespace sys
}  // namespace qm::fs
