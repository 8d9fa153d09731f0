#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "lib/fs/types.h"
#include "lib/util/error.h"

// Folder file systems: the only way the program touches a folder's directory.
// A basic file system maps names onto a real directory; a fake one is an
// in-memory tree shared by every folder with the same root key.
namespace qm::fs {

// The marker directory that every folder holds: a fake tree is made with it,
// and loading old documents repairs it on disk. Its one home.
inline constexpr std::string_view kMarkerName = ".qmfolder";

// Permission bits (the usual octal triplets) and the directory bit.
using FileMode = uint32_t;
inline constexpr FileMode kModeDir = 1u << 31;
inline constexpr FileMode kModePerm = 0777;

// The mode as ten characters: 'd' for a directory ('-' otherwise) and rwx
// for owner, group and others, e.g. "drwxr-xr-x".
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

 private:
  std::string name_;
  int64_t size_ = 0;
  FileMode mode_ = 0;
  Time mod_time_{};
};

using Location = std::source_location;

// A folder's file system, as far as the program uses one: the repair of an
// old folder marker (Stat, Remove, Mkdir, Hide), and the kind and root that
// its debug lines name. Names are relative to the root. Every operation
// takes the call site of its caller (filled in by default) so that the debug
// lines of the "fs" facility can say who asked.
class Filesystem {
 public:
  virtual ~Filesystem() = default;

  virtual Result<FileInfo> Stat(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Remove(std::string_view name, Location loc = Location::current()) = 0;
  virtual Error Mkdir(std::string_view name, FileMode perm, Location loc = Location::current()) = 0;
  // Gives the entry the system's hidden attribute where there is one.
  virtual Error Hide(std::string_view name, Location loc = Location::current()) = 0;
  virtual FilesystemType Type() const = 0;
  virtual std::string URI() const = 0;
};

// Pays for memory that a file system keeps for itself (a fake tree's
// entries), or refuses with an error.
using MemoryCharge = std::function<Error(size_t bytes)>;
// The charge that pays whatever is asked.
const MemoryCharge& PayAnything();

// The file system of a folder: basic or fake by kind, or one whose every
// operation fails with "filesystem with type unknown does not exist." for
// any other kind. Never touches the disk (a fake tree is generated in memory
// on the first request for its key). Fails only where charge refuses to pay
// for a fake tree: then with charge's error and no file system.
Result<std::shared_ptr<Filesystem>> NewFilesystem(FilesystemType type, std::string_view root,
                                                  const MemoryCharge& charge);
// The same with nothing to pay.
std::shared_ptr<Filesystem> NewFilesystem(FilesystemType type, std::string_view root);

// From now on a basic file system touches nothing: every operation fails
// with "not looked at: the disk is kept out of this run". For a program
// that only looks at documents (the lint program), so that a load never
// reads or writes a folder.
void KeepOffDisk();

// The error of a fake file system for a missing entry: "file does not exist".
Error ErrNotExist();
// The error of a fake file system for an entry in the way: "file already exists".
Error ErrExist();

}  // namespace qm::fs
