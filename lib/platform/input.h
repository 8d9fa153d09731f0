#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::platform {

// The whole input document, held as cheaply as the system allows: a regular
// file is mapped into memory where possible (no copy, no zero-filled buffer),
// anything else is read into one string.
class Input {
 public:
  Input() = default;
  explicit Input(std::string text) : text_(std::move(text)) {}
  Input(Input&& other) noexcept { *this = std::move(other); }
  Input& operator=(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(mapped_, mapped_size_) : std::string_view(text_);
  }

  // Takes over a mapping of size bytes at data (unmapped when this ends).
  static Input Mapped(const char* data, size_t size);
  // Holds what a read returned, with its error.
  static Result<Input> FromRead(Result<std::string> read) {
    return {Input(std::move(read.value)), read.error};
  }

 private:
  std::string text_;
  const char* mapped_ = nullptr;
  size_t mapped_size_ = 0;
};

// The named file whole; errors as ReadFile's ("open <path>: ...").
Result<Input> ReadInputFile(const std::string& path);
// Standard input to its end.
Result<Input> ReadInputStdin();

}  // namespace qm::platform
