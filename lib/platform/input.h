#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::platform {

// The whole input document, held as cheaply as the system allows: on Linux a
// regular file is mapped into memory (no copy, no zero-filled buffer: a read
// into fresh memory costs more than a tenth of a whole load); anything else
// is read into one string.
//
// A mapped file can change while it is parsed: another process may truncate
// it (touching a page past the new end would raise SIGBUS) or rewrite it in
// place. Pages that vanish read as zero bytes instead of raising the signal,
// and Check() tells afterwards whether what was parsed is the file as it was
// when it was opened. Callers call it once they are done with the text and
// before they act on what they made of it.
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

  // An error when the text seen may not be the file's content at any one
  // moment (read "read <path>: the file changed while it was read").
  Error Check() const;

  // Holds what a read returned, with its error.
  static Result<Input> FromRead(Result<std::string> read) {
    return {Input(std::move(read.value)), read.error};
  }

 private:
  friend Result<Input> ReadInputFile(const std::string& path);

  std::string text_;
  const char* mapped_ = nullptr;
  size_t mapped_size_ = 0;
  // The open file behind a mapping and what it looked like when mapped.
  int fd_ = -1;
  std::string path_;
  long long mtime_sec_ = 0;
  long long mtime_nsec_ = 0;
};

// The named file whole; errors as ReadFile's ("open <path>: ...").
Result<Input> ReadInputFile(const std::string& path);
// Standard input to its end.
Result<Input> ReadInputStdin();

}  // namespace qm::platform
