#include "lib/fs/logfs.h"

#include <chrono>

#include "lib/text/timestamp.h"

namespace qm::fs {
namespace {

std::string ErrText(const Error& err) {
  return err ? err.message() : "ok";
}

std::string InfoText(const Result<FileInfo>& r) {
  if (r.error) return "{}";
  const FileInfo& i = r.value;
  return "{name=" + i.Name() + " size=" + std::to_string(i.Size()) +
         " mode=" + ModeString(i.Mode()) + "}";
}

std::string NamesText(const std::vector<std::string>& names) {
  std::string s = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += names[i];
  }
  s.push_back(']');
  return s;
}

std::string TimeText(Time t) {
  using namespace std::chrono;
  sys_days day = floor<days>(t);
  year_month_day ymd(day);
  auto in_day = t - day;
  text::Timestamp ts;
  ts.year = static_cast<int32_t>(static_cast<int>(ymd.year()));
  ts.month = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
  ts.day = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
  ts.hour = static_cast<int32_t>(duration_cast<hours>(in_day).count());
  ts.minute = static_cast<int32_t>(duration_cast<minutes>(in_day).count() % 60);
  ts.second = static_cast<int32_t>(duration_cast<seconds>(in_day).count() % 60);
  ts.nanosecond = static_cast<int32_t>(in_day.count() % 1000000000);
  std::string s;
  text::MarshalText(ts, s);
  return s;
}

std::string FileText(const Result<std::shared_ptr<File>>& r) {
  return (r.error || !r.value) ? "<none>" : r.value->Name();
}

class LogFilesystem final : public Filesystem {
 public:
  LogFilesystem(std::shared_ptr<Filesystem> inner, logger::Logger& log)
      : in_(std::move(inner)), log_(log) {}

  Error Chmod(std::string_view name, FileMode mode, Location loc) override {
    Error err = in_->Chmod(name, mode, loc);
    Line(loc, "Chmod", {std::string(name), ModeString(mode), ErrText(err)});
    return err;
  }
  Error Chtimes(std::string_view name, Time atime, Time mtime, Location loc) override {
    Error err = in_->Chtimes(name, atime, mtime, loc);
    Line(loc, "Chtimes", {std::string(name), TimeText(atime), TimeText(mtime), ErrText(err)});
    return err;
  }
  Result<std::shared_ptr<File>> Create(std::string_view name, Location loc) override {
    auto r = in_->Create(name, loc);
    Line(loc, "Create", {std::string(name), FileText(r), ErrText(r.error)});
    return r;
  }
  Error CreateSymlink(std::string_view target, std::string_view name, Location loc) override {
    Error err = in_->CreateSymlink(target, name, loc);
    Line(loc, "CreateSymlink", {std::string(target), std::string(name), ErrText(err)});
    return err;
  }
  Result<std::vector<std::string>> DirNames(std::string_view name, Location loc) override {
    auto r = in_->DirNames(name, loc);
    Line(loc, "DirNames", {std::string(name), NamesText(r.value), ErrText(r.error)});
    return r;
  }
  Result<std::vector<std::string>> Glob(std::string_view pattern, Location loc) override {
    auto r = in_->Glob(pattern, loc);
    Line(loc, "Glob", {std::string(pattern), NamesText(r.value), ErrText(r.error)});
    return r;
  }
  Error Hide(std::string_view name, Location loc) override {
    Error err = in_->Hide(name, loc);
    Line(loc, "Hide", {std::string(name), ErrText(err)});
    return err;
  }
  Error Lchown(std::string_view name, std::string_view uid, std::string_view gid,
               Location loc) override {
    Error err = in_->Lchown(name, uid, gid, loc);
    Line(loc, "Lchown", {std::string(name), std::string(uid), std::string(gid), ErrText(err)});
    return err;
  }
  Result<FileInfo> Lstat(std::string_view name, Location loc) override {
    auto r = in_->Lstat(name, loc);
    Line(loc, "Lstat", {std::string(name), InfoText(r), ErrText(r.error)});
    return r;
  }
  Error Mkdir(std::string_view name, FileMode perm, Location loc) override {
    Error err = in_->Mkdir(name, perm, loc);
    Line(loc, "Mkdir", {std::string(name), ModeString(perm), ErrText(err)});
    return err;
  }
  Error MkdirAll(std::string_view name, FileMode perm, Location loc) override {
    Error err = in_->MkdirAll(name, perm, loc);
    Line(loc, "MkdirAll", {std::string(name), ModeString(perm), ErrText(err)});
    return err;
  }
  Result<std::shared_ptr<File>> Open(std::string_view name, Location loc) override {
    auto r = in_->Open(name, loc);
    Line(loc, "Open", {std::string(name), FileText(r), ErrText(r.error)});
    return r;
  }
  Result<std::shared_ptr<File>> OpenFile(std::string_view name, int flags, FileMode mode,
                                         Location loc) override {
    auto r = in_->OpenFile(name, flags, mode, loc);
    Line(loc, "OpenFile",
         {std::string(name), std::to_string(flags), ModeString(mode), FileText(r),
          ErrText(r.error)});
    return r;
  }
  Result<std::string> ReadSymlink(std::string_view name, Location loc) override {
    auto r = in_->ReadSymlink(name, loc);
    Line(loc, "ReadSymlink", {std::string(name), r.value, ErrText(r.error)});
    return r;
  }
  Error Remove(std::string_view name, Location loc) override {
    Error err = in_->Remove(name, loc);
    Line(loc, "Remove", {std::string(name), ErrText(err)});
    return err;
  }
  Error RemoveAll(std::string_view name, Location loc) override {
    Error err = in_->RemoveAll(name, loc);
    Line(loc, "RemoveAll", {std::string(name), ErrText(err)});
    return err;
  }
  Error Rename(std::string_view oldname, std::string_view newname, Location loc) override {
    Error err = in_->Rename(oldname, newname, loc);
    Line(loc, "Rename", {std::string(oldname), std::string(newname), ErrText(err)});
    return err;
  }
  Result<std::vector<std::string>> Roots(Location loc) override {
    auto r = in_->Roots(loc);
    Line(loc, "Roots", {NamesText(r.value), ErrText(r.error)});
    return r;
  }
  bool SameFile(const FileInfo& a, const FileInfo& b) const override { return in_->SameFile(a, b); }
  Result<FileInfo> Stat(std::string_view name, Location loc) override {
    auto r = in_->Stat(name, loc);
    Line(loc, "Stat", {std::string(name), InfoText(r), ErrText(r.error)});
    return r;
  }
  bool SymlinksSupported(Location loc) override {
    bool ok = in_->SymlinksSupported(loc);
    Line(loc, "SymlinksSupported", {ok ? "true" : "false"});
    return ok;
  }
  FilesystemType Type() const override { return in_->Type(); }
  std::string URI() const override { return in_->URI(); }
  Error Unhide(std::string_view name, Location loc) override {
    Error err = in_->Unhide(name, loc);
    Line(loc, "Unhide", {std::string(name), ErrText(err)});
    return err;
  }
  Result<DiskUsage> Usage(std::string_view name, Location loc) override {
    auto r = in_->Usage(name, loc);
    Line(loc, "Usage",
         {std::string(name),
          "{free=" + std::to_string(r.value.free) + " total=" + std::to_string(r.value.total) + "}",
          ErrText(r.error)});
    return r;
  }
  Error Walk(std::string_view root, const WalkFunc& fn, Location loc) override {
    Error err = in_->Walk(root, fn, loc);
    Line(loc, "Walk", {std::string(root), ErrText(err)});
    return err;
  }
  Error Watch(std::string_view path, Location loc) override {
    Error err = in_->Watch(path, loc);
    Line(loc, "Watch", {std::string(path), ErrText(err)});
    return err;
  }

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
