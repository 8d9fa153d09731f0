#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fs/filesystem.h"

namespace qm::fs {

// Maps names onto a directory of the real disk. The root is normalised once
// (directory part, tilde, absolute, long-name prefix); creating one does no
// disk input or output.
class BasicFilesystem final : public Filesystem {
 public:
  explicit BasicFilesystem(std::string root) : root_(std::move(root)) {}

  Result<FileInfo> Stat(std::string_view name, Location loc) override;
  Error Remove(std::string_view name, Location loc) override;
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override;
  Error Hide(std::string_view name, Location loc) override;
  FilesystemType Type() const override { return FilesystemType::kBasic; }
  std::string URI() const override;

 private:
  // The full path of a name below the root. Errors: "filename is invalid",
  // "not a relative path".
  Result<std::string> Rooted(std::string_view name) const;

  std::string root_;
};

std::shared_ptr<BasicFilesystem> NewBasicFilesystem(std::string_view root);

// Windows file modes as the folder code expects them: execute bits for names
// whose extension (lower case) is listed in exts, and no write bits for group
// and others.
FileMode WindowsFileMode(FileMode mode, std::string_view name,
                         const std::vector<std::string>& exts);

// The system calls behind the basic file system (basicfs_posix.cc or
// basicfs_win32.cc). Paths are full paths in UTF-8; errors read
// "<op> <path>: <system message>".
namespace sys {

// Follows symbolic links.
Result<FileInfo> Stat(const std::string& path);
Error Remove(const std::string& path);
Error Mkdir(const std::string& path, FileMode perm);
// Sets the hidden attribute; succeeds without effect where no such attribute
// exists.
Error Hide(const std::string& path);
// The current directory, or "" when it cannot be determined.
std::string CurrentDir();

}  // namespace sys
}  // namespace qm::fs
