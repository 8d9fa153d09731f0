#include "lib/platform/output.h"

namespace qm::platform {

void Output::AppendLocked(std::string_view data) {
  if (buf_.size() + data.size() > capacity_) {
    FlushLocked();
    if (data.size() >= capacity_) {
      Send(data);
      return;
    }
  }
  buf_.append(data);
}

void Output::Write(std::string_view data) {
  if (data.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (!held_.empty()) {
    size_t end = data.find('\n');
    if (end != std::string_view::npos) {
      AppendLocked(data.substr(0, end + 1));
      AppendLocked(held_);
      held_.clear();
      FlushLocked();
      data.remove_prefix(end + 1);
      if (data.empty()) {
        line_open_ = false;
        return;
      }
    }
  }
  AppendLocked(data);
  line_open_ = data.back() != '\n';
}

void Output::WriteLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (line_open_) {
    held_.append(line);
    return;
  }
  AppendLocked(line);
  FlushLocked();
}

void Output::Flush() {
  std::lock_guard<std::mutex> lock(mu_);
  FlushLocked();
}

void Output::FlushAll() {
  std::lock_guard<std::mutex> lock(mu_);
  AppendLocked(held_);
  held_.clear();
  FlushLocked();
}

Output& Stdout() {
  static Output out(64 * 1024,
                    [](std::string_view data) { return WriteAll(StdStream::kOut, data); });
  return out;
}

Output& Stderr() {
  static Output err(4096, [](std::string_view data) { return WriteAll(StdStream::kErr, data); });
  return err;
}

}  // namespace qm::platform
