#pragma once

#include <string>
#include <utility>

namespace qm {

// The outcome of an operation: either success, or a failure with its message.
// Errors travel as values beside results; the first one ends an operation and
// is passed up unchanged.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)), failed_(true) {}

  // True when this holds a failure.
  explicit operator bool() const { return failed_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

// A value together with the error of the operation that produced it. On
// failure the value is whatever the operation documents (usually zero).
template <class T>
struct Result {
  T value{};
  Error error;
};

}  // namespace qm
