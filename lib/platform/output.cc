#include "lib/platform/output.h"

#include <memory>
#include <utility>

#include "lib/platform/utf16.h"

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
      // Sent past the buffer. A whole line that comes while these bytes go
      // out is sent after them, so it has to see the line as they leave it:
      // open when they end inside one (Write sets the same state after).
      if (data.back() != '\n') line_open_ = true;
      Send(data, state);
      return;
    }
  }
  buf_.append(data);
}

// Appends the held lines once the results' line has ended. While they are
// appended (which may let go of the state lock), the line counts as open, so
// that lines coming meanwhile queue behind them instead of overtaking them.
void Output::ReleaseHeld(Lock& state) {
  while (!held_.empty()) {
    std::string held = std::exchange(held_, std::string());
    line_open_ = true;
    AppendLocked(held, state);
    line_open_ = false;
  }
  FlushLocked(state);
}

void Output::Write(std::string_view data) {
  if (data.empty()) return;
  Lock state(mu_);
  if (!held_.empty()) {
    size_t end = data.find('\n');
    if (end != std::string_view::npos) {
      // The open line ends here: the held lines follow it.
      AppendLocked(data.substr(0, end + 1), state);
      data.remove_prefix(end + 1);
      line_open_ = false;
      ReleaseHeld(state);
      if (data.empty()) return;
    }
  }
  // The line state changes only once the bytes are in: while they wait for
  // room (the state lock let go), whole lines must still see the line as it
  // was, or one could land between a line's start and its end.
  AppendLocked(data, state);
  line_open_ = data.back() != '\n';
  if (!line_open_ && !held_.empty()) ReleaseHeld(state);
}

void Output::WriteLine(std::string_view line) {
  Lock state(mu_);
  for (;;) {
    if (line_open_) {
      held_.append(line);
      return;
    }
    if (buf_.empty() || buf_.size() + line.size() <= capacity_) break;
    FlushLocked(state);  // lets go of the lock: the line state is looked at again
  }
  buf_.append(line);
  FlushLocked(state);
}

void Output::Flush() {
  Lock state(mu_);
  FlushLocked(state);
}

void Output::FlushAll() {
  Lock state(mu_);
  bool open = line_open_;
  line_open_ = false;
  ReleaseHeld(state);
  line_open_ = open;
  if (finish_) {
    Lock send(send_mu_);
    if (!error_) error_ = finish_();
  }
}

Output& Stdout() {
  static StreamSink sink = StdStreamSink(StdStream::kOut);
  static Output out(64 * 1024, sink.send, sink.finish);
  return out;
}

Output& Stderr() {
  static StreamSink sink = StdStreamSink(StdStream::kErr);
  static Output err(4096, sink.send, sink.finish);
  return err;
}

// The converter keeps its held bytes between calls; the output calls the
// sink under its send lock, one call at a time, so they need no lock here.
StreamSink WideTextSink(WideWriteFn write_wide) {
  auto conv = std::make_shared<Utf8ToUtf16>();
  auto write = std::make_shared<WideWriteFn>(std::move(write_wide));
  return {[conv, write](std::string_view data) {
            std::u16string wide;
            conv->Convert(data, wide);
            return wide.empty() ? Error() : (*write)(wide);
          },
          [conv, write]() {
            std::u16string wide;
            conv->Finish(wide);
            return wide.empty() ? Error() : (*write)(wide);
          }};
}

}  // namespace qm::platform
