#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/platform/memory.h"
#include "lib/util/error.h"

namespace qm::platform {

// The whole input document, owned in memory. The document is read, never
// mapped: a mapped file that another process truncates while it is being
// parsed raises a signal on the next touch of a page past the new end, and
// editors and configuration managers rewrite files in place.
class Input {
 public:
  Input() = default;
  explicit Input(std::string text) : text_(std::move(text)) {}

  std::string_view view() const {
    return buffer_ ? std::string_view(buffer_.data(), size_) : std::string_view(text_);
  }

  // Room for size bytes that the caller fills; unlike a string it is not
  // zero-filled first, which would touch every page of a large file twice.
  static Input Uninitialized(size_t size);
  char* data() { return buffer_.data(); }

  // Holds what a read returned, with its error.
  static Result<Input> FromRead(Result<std::string> read) {
    return {Input(std::move(read.value)), read.error};
  }

 private:
  std::string text_;
  LargeBuffer buffer_;
  size_t size_ = 0;
};

// The named file whole; errors as ReadFile's ("open <path>: ...", "read
// <path>: ..."). A regular file that shrinks while it is read is reported as
// a read error rather than handed on torn.
Result<Input> ReadInputFile(const std::string& path);
// Standard input to its end.
Result<Input> ReadInputStdin();

}  // namespace qm::platform
