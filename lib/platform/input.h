#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/platform/os.h"
#include "lib/util/error.h"

namespace qm::platform {

// The input document. On Linux a regular file is left open and read piece by
// piece as the reader asks for it (Read), so a large document never has to
// sit whole in memory, and nothing is mapped that another process could cut
// away; a reader that needs the whole text asks for it (ReadWhole). Standard
// input, other kinds of files and every file on Windows are read whole at
// once.
//
// A file can change while it is read: another process may truncate it or
// rewrite it in place. Check() tells afterwards whether what was read is the
// file as it was when it was opened. Callers call it once they are done with
// the text and before they act on what they made of it. A file that may
// still be in the middle of a write when it is opened (settle.h) is read
// whole at once instead, until two reads agree.
class Input {
 public:
  Input() = default;
  explicit Input(std::string text) : text_(std::move(text)) {}
  Input(Input&& other) noexcept { *this = std::move(other); }
  Input& operator=(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // True when the text is held whole (view); otherwise it is read with Read.
  bool whole() const { return fd_ < 0 || whole_ != nullptr; }
  std::string_view view() const {
    return whole_ != nullptr ? std::string_view(whole_, size_) : std::string_view(text_);
  }
  // The length of the text, or of the file when it was opened.
  size_t size() const { return fd_ >= 0 ? size_ : text_.size(); }

  // A piece of an input that is not whole: up to n bytes from offset into
  // buf, 0 at the end. Safe on several threads at once. Errors:
  // "read <path>: <system message>".
  Result<size_t> Read(char* buf, size_t n, uint64_t offset) const;

  // Reads an input that is not whole into memory; from then on it is
  // whole. With check, its head is looked at first (see HeadCheck).
  Error ReadWhole(const HeadCheck* check = nullptr);

  // An error when the text seen may not be the file's content at any one
  // moment (read "read <path>: the file changed while it was read").
  Error Check() const;

  // Holds what a read returned, with its error.
  static Result<Input> FromRead(Result<std::string> read) {
    return {Input(std::move(read.value)), read.error};
  }

 private:
  friend Result<Input> ReadInputFile(const std::string& path, const HeadCheck* check);

  // Reads a file that may still be being written whole, until a read and
  // the one after it agree (see settle.h). POSIX only: on Windows the whole
  // read watches for changes itself.
  Error ReadSettled(const HeadCheck* check);

  std::string text_;
  // An open regular file: its text once read whole, and what it looked like
  // when it was opened.
  int fd_ = -1;
  char* whole_ = nullptr;  // pages of their own, whole_pages_ bytes
  size_t whole_pages_ = 0;
  std::string path_;
  size_t size_ = 0;
  mutable std::atomic<bool> ended_short_{false};  // a read came short of size_
  long long mtime_sec_ = 0;
  long long mtime_nsec_ = 0;
};

// The named file; errors as ReadFile's ("open <path>: ..."). What is read
// whole at once (anything but a regular file of a known length) is looked
// at by check first.
Result<Input> ReadInputFile(const std::string& path, const HeadCheck* check = nullptr);
// Standard input to its end, its head looked at by check first.
Result<Input> ReadInputStdin(const HeadCheck* check = nullptr);

}  // namespace qm::platform
