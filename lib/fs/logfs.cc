/*
 * Decorates a file system with logging. Stat, Remove, Mkdir and Hide first run on the wrapped
 * object, then turn their arguments and outcome into strings for Line, which puts the call site,
 * kind and URI in front and sends the whole to the logger. The caller's location is handed on at
 * both steps, so a nested wrapper names the same caller.
 */
#include "lib/fs/logfs.h"

namespace qm::fs {
namespace {

std::string ErrText(const Error& err) {
  return err ? err.message() : "ok";
}

// The value is read only when there is no error; a failed Stat shows "{}".
std::string InfoText(const Result<FileInfo>& r) {
  if (r.error) return "{}";
  const FileInfo& i = r.value;
  return "{name=" + i.Name() + " size=" + std::to_string(i.Size()) +
         " mode=" + ModeString(i.Mode()) + "}";
}

// The overrides declare no default for loc: calls through Filesystem use its default, evaluated at
// the caller's own line.
class LogFilesystem final : public Filesystem {
 public:
  LogFilesystem(std::shared_ptr<Filesystem> inner, logger::Logger& log)
      : in_(std::move(inner)), log_(log) {}

  Result<FileInfo> Stat(std::string_view name, Location loc) override {
    auto r = in_->Stat(name, loc);
    Line(loc, "Stat", {std::string(name), InfoText(r), ErrText(r.error)});
    return r;
  }
  Error Remove(std::string_view name, Location loc) override {
    Error err = in_->Remove(name, loc);
    Line(loc, "Remove", {std::string(name), ErrText(err)});
    return err;
  }
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override {
    Error err = in_->Mkdir(name, perm, loc);
    Line(loc, "Mkdir", {std::string(name), ModeString(perm), ErrText(err)});
    return err;
  }
  Error Hide(std::string_view name, Location loc) override {
    Error err = in_->Hide(name, loc);
    Line(loc, "Hide", {std::string(name), ErrText(err)});
    return err;
  }
  FilesystemType Type() const override { return in_->Type(); }
  std::string URI() const override { return in_->URI(); }

 private:
  void Line(const Location& loc, std::string_view op, std::initializer_list<std::string> rest) {
    // One operand list of varying length: joined here with the single
    // spaces the line would put between separate operands.
    std::string line = CallSite(loc);
    line.push_back(' ');
    line += String(in_->Type());
    line.push_back(' ');
    line += in_->URI();
    line.push_back(' ');
    line += op;
    for (const std::string& operand : rest) {
      line.push_back(' ');
      line += operand;
    }
    log_.Debugln({line}, loc);
  }

  std::shared_ptr<Filesystem> in_;
  // Held by reference, so the logger must outlive this object.
  logger::Logger& log_;
};

}  // namespace

std::string CallSite(const Location& loc) {
  std::string_view file = loc.file_name() == nullptr ? "" : loc.file_name();
  if (file.empty() || loc.line() == 0) return "unknown";
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(loc.line());
}

std::shared_ptr<Filesystem> NewLogFilesystem(std::shared_ptr<Filesystem> inner,
                                             logger::Logger& log) {
  return std::make_shared<LogFilesystem>(std::move(inner), log);
}

}  // namespace qm::fs
