/*
 * Adds a directory walk to any file system by wrapping it. Walk asks the wrapped object for Lstat
 * and DirNames and drives the callback itself, while the other operations pass straight through
 * with the caller's location unchanged. The wrapper holds no state beyond the shared pointer to
 * the inner object, and each walk keeps its pending paths in a local stack.
 */
#include "lib/fs/walkfs.h"

#include <algorithm>

#include "lib/fs/util.h"

namespace qm::fs {
namespace {

class WalkFilesystem final : public Filesystem {
 public:
  explicit WalkFilesystem(std::shared_ptr<Filesystem> inner) : in_(std::move(inner)) {}

  Error Chmod(std::string_view name, FileMode mode, Location loc) override {
    return in_->Chmod(name, mode, loc);
  }
  Error Chtimes(std::string_view name, Time atime, Time mtime, Location loc) override {
    return in_->Chtimes(name, atime, mtime, loc);
  }
  Result<std::shared_ptr<File>> Create(std::string_view name, Location loc) override {
    return in_->Create(name, loc);
  }
  Error CreateSymlink(std::string_view target, std::string_view name, Location loc) override {
    return in_->CreateSymlink(target, name, loc);
  }
  Result<std::vector<std::string>> DirNames(std::string_view name, Location loc) override {
    return in_->DirNames(name, loc);
  }
  Result<std::vector<std::string>> Glob(std::string_view pattern, Location loc) override {
    return in_->Glob(pattern, loc);
  }
  Error Hide(std::string_view name, Location loc) override { return in_->Hide(name, loc); }
  Error Lchown(std::string_view name, std::string_view uid, std::string_view gid,
               Location loc) override {
    return in_->Lchown(name, uid, gid, loc);
  }
  Result<FileInfo> Lstat(std::string_view name, Location loc) override {
    return in_->Lstat(name, loc);
  }
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override {
    return in_->Mkdir(name, perm, loc);
  }
  Error MkdirAll(std::string_view name, FileMode perm, Location loc) override {
    return in_->MkdirAll(name, perm, loc);
  }
  Result<std::shared_ptr<File>> Open(std::string_view name, Location loc) override {
    return in_->Open(name, loc);
  }
  Result<std::shared_ptr<File>> OpenFile(std::string_view name, int flags, FileMode mode,
                                         Location loc) override {
    return in_->OpenFile(name, flags, mode, loc);
  }
  Result<std::string> ReadSymlink(std::string_view name, Location loc) override {
    return in_->ReadSymlink(name, loc);
  }
  Error Remove(std::string_view name, Location loc) override { return in_->Remove(name, loc); }
  Error RemoveAll(std::string_view name, Location loc) override {
    return in_->RemoveAll(name, loc);
  }
  Error Rename(std::string_view oldname, std::string_view newname, Location loc) override {
    return in_->Rename(oldname, newname, loc);
  }
  Result<std::vector<std::string>> Roots(Location loc) override { return in_->Roots(loc); }
  bool SameFile(const FileInfo& a, const FileInfo& b) const override { return in_->SameFile(a, b); }
  Result<FileInfo> Stat(std::string_view name, Location loc) override {
    return in_->Stat(name, loc);
  }
  bool SymlinksSupported(Location loc) override { return in_->SymlinksSupported(loc); }
  FilesystemType Type() const override { return in_->Type(); }
  std::string URI() const override { return in_->URI(); }
  Error Unhide(std::string_view name, Location loc) override { return in_->Unhide(name, loc); }
  Result<DiskUsage> Usage(std::string_view name, Location loc) override {
    return in_->Usage(name, loc);
  }
  Error Watch(std::string_view path, Location loc) override { return in_->Watch(path, loc); }

  // The root is reported exactly as given, but paths below it come out of Join cleaned: walking
  // "." reports a child as "a", not "./a". Any error from fn ends the walk, so there is no return
  // value that merely skips a directory.
  Error Walk(std::string_view root, const WalkFunc& fn, Location loc) override {
    // An explicit stack keeps deep trees from exhausting the call stack.
    std::vector<std::string> stack{std::string(root)};
    while (!stack.empty()) {
      // The path is moved out before the pop, because popping destroys the element and later
      // pushes may reallocate the stack.
      std::string path = std::move(stack.back());
      stack.pop_back();
      // Lstat rather than Stat, so a symbolic link is reported as itself and not followed into its
      // target.
      Result<FileInfo> info = in_->Lstat(path, loc);
      if (info.error) {
        // When fn returns no error for a failed entry, only that entry is given up and the walk
        // goes on.
        if (Error err = fn(path, info.value, info.error)) return err;
        continue;
      }
      if (Error err = fn(path, info.value, {})) return err;
      if (!info.value.IsDir()) continue;
      Result<std::vector<std::string>> names = in_->DirNames(path, loc);
      if (names.error) {
        // The directory was already reported once without an error, so fn sees the same path a
        // second time here.
        if (Error err = fn(path, info.value, names.error)) return err;
        continue;
      }
      std::sort(names.value.begin(), names.value.end());
      // The stack hands back the last push first, so names go on in reverse: for a, b, c the
      // pushes are c, b, a, and a is visited next. Its whole subtree is finished before b is
      // popped, which gives the pre-order.
      for (auto it = names.value.rbegin(); it != names.value.rend(); ++it) {
        stack.push_back(Join(kNative, {path, *it}));
      }
    }
    return {};
  }

 private:
  // Shared ownership keeps the inner file system alive as long as the wrapper; it is used without
  // a null check.
  std::shared_ptr<Filesystem> in_;
};

}  // namespace

std::shared_ptr<Filesystem> NewWalkFilesystem(std::shared_ptr<Filesystem> inner) {
  return std::make_shared<WalkFilesystem>(std::move(inner));
}

}  // namespace qm::fs
