#pragma once

#include <memory>
#include <string>
#include <utility>

namespace qm {

// The outcome of an operation: either success, or a failure with its message.
// Errors travel as values beside results; the first one ends an operation and
// is passed up unchanged.
//
// Success is by far the common outcome, and every step of reading a
// document returns one: so an Error is one pointer, null on success, and the
// message lives on the heap only once something failed. Making, testing and
// dropping a success costs a store, a test and a test.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message)
      : message_(std::make_unique<std::string>(std::move(message))) {}
  Error(const Error& other)
      : message_(other.message_ ? std::make_unique<std::string>(*other.message_) : nullptr) {}
  Error& operator=(const Error& other) {
    if (this != &other) *this = Error(other);
    return *this;
  }
  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;

  // True when this holds a failure.
  explicit operator bool() const { return message_ != nullptr; }
  // The failure's message; empty on success.
  const std::string& message() const { return message_ ? *message_ : Empty(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<std::string> message_;
};

// A value together with the error of the operation that produced it. On
// failure the value is whatever the operation documents (usually zero).
template <class T>
struct Result {
  T value{};
  Error error;
};

}  // namespace qm
