/*
 * Gives a partial file system something to derive from: it overrides the operations it can perform
 * and inherits a refusal for the others. Operations returning Error or Result carry that refusal
 * to the caller, while the bool ones have no place for it. Type and URI are not overridden here,
 * so they remain a matter for the derived class.
 */
#pragma once

#include "lib/fs/filesystem.h"

namespace qm::fs {

// A base for file systems that implement only part of the interface: every
// operation it leaves alone fails with NotSupported.
class UnsupportedFilesystem : public Filesystem {
 public:
  Error Chmod(std::string_view name, FileMode mode, Location loc) override;
  Error Chtimes(std::string_view name, Time atime, Time mtime, Location loc) override;
  Result<std::shared_ptr<File>> Create(std::string_view name, Location loc) override;
  Error CreateSymlink(std::string_view target, std::string_view name, Location loc) override;
  Result<std::vector<std::string>> DirNames(std::string_view name, Location loc) override;
  Result<std::vector<std::string>> Glob(std::string_view pattern, Location loc) override;
  Error Hide(std::string_view name, Location loc) override;
  Error Lchown(std::string_view name, std::string_view uid, std::string_view gid,
               Location loc) override;
  Result<FileInfo> Lstat(std::string_view name, Location loc) override;
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override;
  Error MkdirAll(std::string_view name, FileMode perm, Location loc) override;
  Result<std::shared_ptr<File>> Open(std::string_view name, Location loc) override;
  Result<std::shared_ptr<File>> OpenFile(std::string_view name, int flags, FileMode mode,
                                         Location loc) override;
  Result<std::string> ReadSymlink(std::string_view name, Location loc) override;
  Error Remove(std::string_view name, Location loc) override;
  Error RemoveAll(std::string_view name, Location loc) override;
  Error Rename(std::string_view oldname, std::string_view newname, Location loc) override;
  Result<std::vector<std::string>> Roots(Location loc) override;
  // Returns a bare bool, so a caller cannot tell a refusal from an ordinary answer.
  bool SameFile(const FileInfo& a, const FileInfo& b) const override;
  Result<FileInfo> Stat(std::string_view name, Location loc) override;
  bool SymlinksSupported(Location loc) override;
  Error Unhide(std::string_view name, Location loc) override;
  Result<DiskUsage> Usage(std::string_view name, Location loc) override;
  // A derived class with its own Lstat and DirNames need not write a walk: NewWalkFilesystem
  // builds one from those two.
  Error Walk(std::string_view root, const WalkFunc& fn, Location loc) override;
  Error Watch(std::string_view path, Location loc) override;
};

}  // namespace qm::fs
