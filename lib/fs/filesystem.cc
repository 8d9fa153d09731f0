#include "lib/fs/filesystem.h"

#include "lib/fs/basicfs.h"
#include "lib/fs/debug.h"
#include "lib/fs/errorfs.h"
#include "lib/fs/fakefs.h"
#include "lib/fs/logfs.h"
#include "lib/fs/unsupportedfs.h"
#include "lib/fs/walkfs.h"

namespace qm::fs {

std::string ModeString(FileMode mode) {
  std::string s(10, '-');
  if (mode & kModeDir) {
    s[0] = 'd';
  } else if (mode & kModeSymlink) {
    s[0] = 'l';
  }
  static constexpr char kLetters[] = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) {
    if (mode & (1u << (8 - i))) s[static_cast<size_t>(i) + 1] = kLetters[i];
  }
  return s;
}

Error NotSupported(std::string_view op) {
  return Error(std::string(op) + ": not supported");
}

Error ErrNotExist() {
  return Error("file does not exist");
}

Error ErrExist() {
  return Error("file already exists");
}

std::shared_ptr<Filesystem> NewFilesystem(FilesystemType type, std::string_view root) {
  std::shared_ptr<Filesystem> fs;
  switch (type) {
    case FilesystemType::kBasic:
      fs = NewBasicFilesystem(root);
      break;
    case FilesystemType::kFake:
      fs = NewFakeFilesystem(root);
      break;
    default: {
      std::string kind = String(type);
      Log().Debugln({"Unknown filesystem", kind, root});
      fs = NewErrorFilesystem(Error("filesystem with type " + kind + " does not exist."), type,
                              root);
      break;
    }
  }
  // Walking gets its own wrapper so that its inner calls can be logged
  // separately from the caller's own.
  if (WalkLog().ShouldDebug("walkfs")) return NewWalkFilesystem(NewLogFilesystem(fs, Log()));
  if (Log().ShouldDebug("fs")) return NewLogFilesystem(NewWalkFilesystem(fs), Log());
  return NewWalkFilesystem(fs);
}

// UnsupportedFilesystem

Error UnsupportedFilesystem::Chmod(std::string_view, FileMode, Location) {
  return NotSupported("chmod");
}
Error UnsupportedFilesystem::Chtimes(std::string_view, Time, Time, Location) {
  return NotSupported("chtimes");
}
Result<std::shared_ptr<File>> UnsupportedFilesystem::Create(std::string_view, Location) {
  return {nullptr, NotSupported("create")};
}
Error UnsupportedFilesystem::CreateSymlink(std::string_view, std::string_view, Location) {
  return NotSupported("symlink");
}
Result<std::vector<std::string>> UnsupportedFilesystem::DirNames(std::string_view, Location) {
  return {{}, NotSupported("readdir")};
}
Result<std::vector<std::string>> UnsupportedFilesystem::Glob(std::string_view, Location) {
  return {{}, NotSupported("glob")};
}
Error UnsupportedFilesystem::Hide(std::string_view, Location) {
  return NotSupported("hide");
}
Error UnsupportedFilesystem::Lchown(std::string_view, std::string_view, std::string_view,
                                    Location) {
  return NotSupported("lchown");
}
Result<FileInfo> UnsupportedFilesystem::Lstat(std::string_view, Location) {
  return {{}, NotSupported("lstat")};
}
Error UnsupportedFilesystem::Mkdir(std::string_view, FileMode, Location) {
  return NotSupported("mkdir");
}
Error UnsupportedFilesystem::MkdirAll(std::string_view, FileMode, Location) {
  return NotSupported("mkdirall");
}
Result<std::shared_ptr<File>> UnsupportedFilesystem::Open(std::string_view, Location) {
  return {nullptr, NotSupported("open")};
}
Result<std::shared_ptr<File>> UnsupportedFilesystem::OpenFile(std::string_view, int, FileMode,
                                                              Location) {
  return {nullptr, NotSupported("open")};
}
Result<std::string> UnsupportedFilesystem::ReadSymlink(std::string_view, Location) {
  return {"", NotSupported("readlink")};
}
Error UnsupportedFilesystem::Remove(std::string_view, Location) {
  return NotSupported("remove");
}
Error UnsupportedFilesystem::RemoveAll(std::string_view, Location) {
  return NotSupported("removeall");
}
Error UnsupportedFilesystem::Rename(std::string_view, std::string_view, Location) {
  return NotSupported("rename");
}
Result<std::vector<std::string>> UnsupportedFilesystem::Roots(Location) {
  return {{}, NotSupported("roots")};
}
bool UnsupportedFilesystem::SameFile(const FileInfo&, const FileInfo&) const {
  return false;
}
Result<FileInfo> UnsupportedFilesystem::Stat(std::string_view, Location) {
  return {{}, NotSupported("stat")};
}
bool UnsupportedFilesystem::SymlinksSupported(Location) {
  return false;
}
Error UnsupportedFilesystem::Unhide(std::string_view, Location) {
  return NotSupported("unhide");
}
Result<DiskUsage> UnsupportedFilesystem::Usage(std::string_view, Location) {
  return {{}, NotSupported("usage")};
}
Error UnsupportedFilesystem::Walk(std::string_view, const WalkFunc&, Location) {
  return NotSupported("walk");
}
Error UnsupportedFilesystem::Watch(std::string_view, Location) {
  return NotSupported("watch");
}

}  // namespace qm::fs
