#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "lib/platform/os.h"
#include "lib/util/error.h"

namespace qm::platform {

// A buffered standard stream that remembers its first write error. After an
// error nothing more is written, so a failing output ends in one clear report
// instead of a stream of partial writes. Safe to use from several threads: a
// Write lands whole, never interleaved with another.
class Output {
 public:
  explicit Output(StdStream stream, size_t capacity) : stream_(stream), capacity_(capacity) {
    buf_.reserve(capacity);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view data) {
    std::lock_guard<std::mutex> lock(mu_);
    if (buf_.size() + data.size() > capacity_) {
      FlushLocked();
      if (data.size() >= capacity_) {
        Send(data);
        return;
      }
    }
    buf_.append(data);
  }
  void Put(char c) {
    std::lock_guard<std::mutex> lock(mu_);
    if (buf_.size() == capacity_) FlushLocked();
    buf_.push_back(c);
  }
  void Flush() {
    std::lock_guard<std::mutex> lock(mu_);
    FlushLocked();
  }
  // Writes data and flushes at once, as one step.
  void WriteAndFlush(std::string_view data) {
    std::lock_guard<std::mutex> lock(mu_);
    if (buf_.size() + data.size() > capacity_) FlushLocked();
    buf_.append(data);
    FlushLocked();
  }
  Error error() const {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }

 private:
  void FlushLocked() {
    if (!buf_.empty()) Send(buf_);
    buf_.clear();
  }
  void Send(std::string_view data) {
    if (error_) return;
    error_ = WriteAll(stream_, data);
  }

  mutable std::mutex mu_;
  StdStream stream_;
  size_t capacity_;
  std::string buf_;
  Error error_;
};

// The process's standard output (buffered) and standard error (flushed by
// the callers after each message).
Output& Stdout();
Output& Stderr();

}  // namespace qm::platform
