/*
 * Gives callers a file system object that carries a failure: the factory stores one error, and
 * every operation returns it without looking at its arguments, so the failure shows at the first
 * operation and not at creation.
 */
#include "lib/fs/errorfs.h"

namespace qm::fs {
namespace {

class ErrorFilesystem final : public Filesystem {
 public:
  ErrorFilesystem(Error err, FilesystemType type, std::string_view uri)
      : err_(std::move(err)), fs_type_(type), uri_(uri) {}

  Result<FileInfo> Stat(std::string_view, Location) override { return {{}, err_}; }
  Error Remove(std::string_view, Location) override { return err_; }
  Error Mkdir(std::string_view, FileMode, Location) override { return err_; }
  Error Hide(std::string_view, Location) override { return err_; }
  FilesystemType Type() const override { return fs_type_; }
  std::string URI() const override { return uri_; }

 private:
  // Kept for the object's lifetime and copied out on each call, so repeated calls report the same
  // error.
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
