#pragma once

#include <string>
#include <string_view>

#include "lib/platform/os.h"
#include "lib/util/error.h"

namespace qm::platform {

// A buffered standard stream that remembers its first write error. After an
// error nothing more is written, so a failing output ends in one clear report
// instead of a stream of partial writes.
class Output {
 public:
  explicit Output(StdStream stream, size_t capacity) : stream_(stream), capacity_(capacity) {
    buf_.reserve(capacity);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view data) {
    if (buf_.size() + data.size() > capacity_) {
      Flush();
      if (data.size() >= capacity_) {
        Send(data);
        return;
      }
    }
    buf_.append(data);
  }
  void Put(char c) {
    if (buf_.size() == capacity_) Flush();
    buf_.push_back(c);
  }
  void Flush() {
    if (!buf_.empty()) Send(buf_);
    buf_.clear();
  }
  const Error& error() const { return error_; }

 private:
  void Send(std::string_view data) {
    if (error_) return;
    error_ = WriteAll(stream_, data);
  }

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
