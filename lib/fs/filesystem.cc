/*
 * Picks the implementation behind a folder's Filesystem by its type and, when debug logging asks
 * for it, wraps the result so that calls are logged. The process-wide flag set by KeepOffDisk is
 * read only when a file system is made, so one made earlier is unaffected.
 */
#include "lib/fs/filesystem.h"

#include <atomic>

#include "lib/fs/basicfs.h"
#include "lib/fs/errorfs.h"
#include "lib/fs/facility.h"
#include "lib/fs/fakefs.h"
#include "lib/fs/logfs.h"

namespace qm::fs {

std::string ModeString(FileMode mode) {
  std::string s(10, '-');
  if (mode & kModeDir) s[0] = 'd';
  static constexpr char kLetters[] = "rwxrwxrwx";
  // Bit 8 (owner read) lands in s[1] and bit 0 in s[9]: 0750 gives "-rwxr-x---".
  for (int i = 0; i < 9; ++i) {
    if (mode & (1u << (8 - i))) s[static_cast<size_t>(i) + 1] = kLetters[i];
  }
  return s;
}

Error ErrNotExist() {
  return Error("file does not exist");
}

Error ErrExist() {
  return Error("file already exists");
}

namespace {
std::atomic<bool> off_disk{false};
}  // namespace

void KeepOffDisk() {
  off_disk.store(true);
}

Result<std::shared_ptr<Filesystem>> NewFilesystem(FilesystemType type, std::string_view root,
                                                  const MemoryCharge& charge) {
  std::shared_ptr<Filesystem> fs;
  switch (type) {
    case FilesystemType::kBasic:
      if (off_disk.load(std::memory_order_relaxed)) {
        fs = NewErrorFilesystem(Error("not looked at: the disk is kept out of this run"), type,
                                root);
        break;
      }
      fs = NewBasicFilesystem(root);
      break;
    case FilesystemType::kFake: {
      Result<std::shared_ptr<Filesystem>> fake = NewFakeFilesystem(root, charge);
      // Leaves before the logging wrapper, which would otherwise be put around a null file system.
      if (fake.error) return fake;
      fs = std::move(fake.value);
      break;
    }
    // An unknown type is not a failure of this call: the error stays empty and the operations
    // report it.
    default: {
      std::string kind = String(type);
      Log().Debugln({"Unknown filesystem", kind, root});
      fs = NewErrorFilesystem(Error("filesystem with type " + kind + " does not exist."), type,
                              root);
      break;
    }
  }
  // Either facility logs every operation on "fs"; the lines name the caller
  // and the file system below, whichever facility asked. Nothing here walks
  // a tree, so "walkfs" has no calls of its own to show.
  if (WalkLog().ShouldDebug("walkfs") || Log().ShouldDebug("fs")) {
    return {NewLogFilesystem(std::move(fs), Log()), {}};
  }
  return {std::move(fs), {}};
}

const MemoryCharge& PayAnything() {
  // An empty Error means paid; static storage keeps the returned reference valid.
  static const MemoryCharge pay = [](size_t) { return Error(); };
  return pay;
}

std::shared_ptr<Filesystem> NewFilesystem(FilesystemType type, std::string_view root) {
  // The error can be dropped, since PayAnything never refuses.
  return NewFilesystem(type, root, PayAnything()).value;
}

}  // namespace qm::fs
