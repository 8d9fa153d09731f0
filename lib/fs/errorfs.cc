#include "lib/fs/errorfs.h"

namespace qm::fs {
namespace {

class ErrorFilesystem final : public Filesystem {
 public:
  ErrorFilesystem(Error err, FilesystemType type, std::string_view uri)
      : err_(std::move(err)), fs_type_(type), uri_(uri) {}

  Error Chmod(std::string_view, FileMode, Location) override { return err_; }
  Error Chtimes(std::string_view, Time, Time, Location) override { return err_; }
  Result<std::shared_ptr<File>> Create(std::string_view, Location) override {
    return {nullptr, err_};
  }
  Error CreateSymlink(std::string_view, std::string_view, Location) override { return err_; }
  Result<std::vector<std::string>> DirNames(std::string_view, Location) override {
    return {{}, err_};
  }
  Result<std::vector<std::string>> Glob(std::string_view, Location) override { return {{}, err_}; }
  Error Hide(std::string_view, Location) override { return err_; }
  Error Lchown(std::string_view, std::string_view, std::string_view, Location) override {
    return err_;
  }
  Result<FileInfo> Lstat(std::string_view, Location) override { return {{}, err_}; }
  Error Mkdir(std::string_view, FileMode, Location) override { return err_; }
  Error MkdirAll(std::string_view, FileMode, Location) override { return err_; }
  Result<std::shared_ptr<File>> Open(std::string_view, Location) override {
    return {nullptr, err_};
  }
  Result<std::shared_ptr<File>> OpenFile(std::string_view, int, FileMode, Location) override {
    return {nullptr, err_};
  }
  Result<std::string> ReadSymlink(std::string_view, Location) override { return {"", err_}; }
  Error Remove(std::string_view, Location) override { return err_; }
  Error RemoveAll(std::string_view, Location) override { return err_; }
  Error Rename(std::string_view, std::string_view, Location) override { return err_; }
  Result<std::vector<std::string>> Roots(Location) override { return {{}, err_}; }
  bool SameFile(const FileInfo&, const FileInfo&) const override { return false; }
  Result<FileInfo> Stat(std::string_view, Location) override { return {{}, err_}; }
  bool SymlinksSupported(Location) override { return false; }
  FilesystemType Type() const override { return fs_type_; }
  std::string URI() const override { return uri_; }
  Error Unhide(std::string_view, Location) override { return err_; }
  Result<DiskUsage> Usage(std::string_view, Location) override { return {{}, err_}; }
  Error Walk(std::string_view, const WalkFunc&, Location) override { return err_; }
  Error Watch(std::string_view, Location) override { return err_; }

 private:
  Error err_;
  FilesystemType fs_type_;
  std::string uri_;
};

}  // namespace

std::shared_ptr<Filesystem> NewErrorFilesystem(Error err, FilesystemType type,
                                               std::string_view uri) {
  return std::make_shared<ErrorFilesystem>(std::move(err), type, uri);
}

}  // namespace qm::fs
