#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/fs/types.h"
#include "lib/util/error.h"

// Folder file systems: the only way the program touches a folder's directory.
// A basic file system maps names onto a real directory; a fake one is an
// in-memory tree shared by every folder with the same root key.
namespace qm::fs {

// Permission bits (the usual octal triplets) and type bits.
using FileMode = uint32_t;
inline constexpr FileMode kModeDir = 1u << 31;
inline constexpr FileMode kModeSymlink = 1u << 27;
inline constexpr FileMode kModeType = kModeDir | kModeSymlink;
inline constexpr FileMode kModePerm = 0777;

// The mode as ten characters: the type ('d' directory, 'l' symbolic link,
// '-' otherwise) and rwx for owner, group and others, e.g. "drwxr-xr-x".
std::string ModeString(FileMode mode);

// Modification times: nanoseconds since the Unix epoch.
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

class FileInfo {
 public:
  FileInfo() = default;
  FileInfo(std::string name, int64_t size, FileMode mode, Time mod_time)
      : name_(std::move(name)), size_(size), mode_(mode), mod_time_(mod_time) {}

  const std::string& Name() const { return name_; }
  int64_t Size() const { return size_; }
  FileMode Mode() const { return mode_; }
  Time ModTime() const { return mod_time_; }
  bool IsDir() const { return (mode_ & kModeDir) != 0; }
  bool IsRegular() const { return (mode_ & kModeType) == 0; }
  bool IsSymlink() const { return (mode_ & kModeSymlink) != 0; }
  // Ownership is not tracked: always -1.
  int Owner() const { return -1; }
  int Group() const { return -1; }

 private:
  std::string name_;
  int64_t size_ = 0;
  FileMode mode_ = 0;
  Time mod_time_{};
};

// An open file. Only Truncate is needed by the program (fake generation);
// the rest is there for completeness of the handle.
class File {
 public:
  virtual ~File() = default;
  virtual Error Close() = 0;
  virtual std::string Name() const = 0;
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  virtual Result<size_t> ReadAt(char* buf, size_t n, int64_t offset) = 0;
  // whence: 0 from the start, 1 from the current position, 2 from the end.
  virtual Result<int64_t> Seek(int64_t offset, int whence) = 0;
  virtual Result<FileInfo> Stat() = 0;
  virtual Error Sync() = 0;
  virtual Error Truncate(int64_t size) = 0;
  virtual Result<size_t> Write(const char* buf, size_t n) = 0;
  virtual Result<size_t> WriteAt(const char* buf, size_t n, int64_t offset) = 0;
};

struct DiskUsage {
  uint64_t free = 0;
  uint64_t total = 0;
};

// Called for each entry of a walk; an error stops it.
using WalkFunc =
    std::function<Error(const std::string& path, const FileInfo& info, const Error& err)>;

using Location = std::source_location;

// A folder's file system. Names are relative to its root. Every operation
// takes the call site of its caller (filled in by default) so that the debug
// lines of the "fs" facility can say who asked.
class Filesystem {
 public:
  virtual ~Filesystem() = default;

  virtual Error Chmod(std::string_view name, FileMode mode, Location loc = Location::current()) = 0;
  virtual Error Chtimes(std::string_view name, Time atime, Time mtime,
                        Location loc = Location::current()) = 0;
  virtual Result<std::shared_ptr<File>> Create(std::string_view name,
                                               Location loc = Location::current()) = 0;
  virtual Error CreateSymlink(std::string_view target, std::string_view name,
                              Location loc = Location::current()) = 0;
  virtual Result<std::vector<std::string>> DirNames(std::string_view name,
                                                    Location loc = Location::current()) = 0;
  virtual Result<std::vector<std::string>> Glob(std::string_view pattern,
                                                Location loc = Location::current()) = 0;
  virtual Error Hide(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Lchown(std::string_view name, std::string_view uid, std::string_view gid,
                       Location loc = Location::current()) = 0;
  virtual Result<FileInfo> Lstat(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Mkdir(std::string_view name, FileMode perm, Location loc = Location::current()) = 0;
  virtual Error MkdirAll(std::string_view name, FileMode perm,
                         Location loc = Location::current()) = 0;
  virtual Result<std::shared_ptr<File>> Open(std::string_view name,
                                             Location loc = Location::current()) = 0;
  virtual Result<std::shared_ptr<File>> OpenFile(std::string_view name, int flags, FileMode mode,
                                                 Location loc = Location::current()) = 0;
  virtual Result<std::string> ReadSymlink(std::string_view name,
                                          Location loc = Location::current()) = 0;
  virtual Error Remove(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error RemoveAll(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Rename(std::string_view oldname, std::string_view newname,
                       Location loc = Location::current()) = 0;
  virtual Result<std::vector<std::string>> Roots(Location loc = Location::current()) = 0;
  virtual bool SameFile(const FileInfo& a, const FileInfo& b) const = 0;
  virtual Result<FileInfo> Stat(std::string_view name, Location loc = Location::current()) = 0;
  virtual bool SymlinksSupported(Location loc = Location::current()) = 0;
  virtual FilesystemType Type() const = 0;
  virtual std::string URI() const = 0;
  virtual Error Unhide(std::string_view name, Location loc = Location::current()) = 0;
  virtual Result<DiskUsage> Usage(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Walk(std::string_view root, const WalkFunc& fn,
                     Location loc = Location::current()) = 0;
  virtual Error Watch(std::string_view path, Location loc = Location::current()) = 0;
};

// The file system of a folder: basic or fake by kind, or one whose every
// operation fails with "filesystem with type unknown does not exist." for
// any other kind. Never fails and never touches the disk (a fake tree is
// generated in memory on the first request for its key).
std::shared_ptr<Filesystem> NewFilesystem(FilesystemType type, std::string_view root);

// The error of operations a file system does not offer: "<op>: not supported".
Error NotSupported(std::string_view op);

// The error of a fake file system for a missing entry: "file does not exist".
Error ErrNotExist();
// The error of a fake file system for an entry in the way: "file already exists".
Error ErrExist();

}  // namespace qm::fs
