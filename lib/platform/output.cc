#include "lib/platform/output.h"

#include <utility>

namespace qm::platform {

// Bytes go out in the order they were put in: the send lock is taken before
// the state lock is let go, so the next sender waits behind this one.
void Output::Send(std::string_view data, Lock& state) {
  Lock send(send_mu_);
  state.unlock();
  if (!error_) error_ = send_(data);
  send.unlock();
  state.lock();
}

void Output::FlushLocked(Lock& state) {
  if (buf_.empty()) return;
  Lock send(send_mu_);  // sending_ is free once the previous send is done
  std::swap(buf_, sending_);
  state.unlock();
  if (!error_) error_ = send_(sending_);
  sending_.clear();
  send.unlock();
  state.lock();
}

void Output::AppendLocked(std::string_view data, Lock& state) {
  if (buf_.size() + data.size() > capacity_) {
    FlushLocked(state);
    if (data.size() >= capacity_ && buf_.empty()) {
      Send(data, state);
      return;
    }
  }
  buf_.append(data);
}

void Output::Write(std::string_view data) {
  if (data.empty()) return;
  Lock state(mu_);
  if (!held_.empty()) {
    size_t end = data.find('\n');
    if (end != std::string_view::npos) {
      // The open line ends here: the held lines follow it. Lines that come
      // while these go out find the line still open and wait for the next
      // line end.
      std::string held = std::exchange(held_, std::string());
      AppendLocked(data.substr(0, end + 1), state);
      AppendLocked(held, state);
      FlushLocked(state);
      data.remove_prefix(end + 1);
      if (data.empty()) {
        line_open_ = false;
        return;
      }
    }
  }
  line_open_ = data.back() != '\n';
  AppendLocked(data, state);
}

void Output::WriteLine(std::string_view line) {
  Lock state(mu_);
  if (line_open_) {
    held_.append(line);
    return;
  }
  AppendLocked(line, state);
  FlushLocked(state);
}

void Output::Flush() {
  Lock state(mu_);
  FlushLocked(state);
}

void Output::FlushAll() {
  Lock state(mu_);
  std::string held = std::exchange(held_, std::string());
  AppendLocked(held, state);
  FlushLocked(state);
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
