#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-16, the text of the wide-character calls of Windows, made from the
// program's UTF-8. Plain functions of text, so both systems build and test
// them; only the Windows side calls them.
namespace qm::platform {

// UTF-8 that arrives in pieces (the output's buffer goes out whenever it
// fills, wherever that falls), turned into UTF-16 piece by piece. A sequence
// cut by the end of a piece is held back and finished by the next one, so
// the text comes out as if it had been converted whole: each character whole,
// and each byte that begins no valid sequence one U+FFFD (as the XML writer
// replaces it).
class Utf8ToUtf16 {
 public:
  // Appends the UTF-16 form of data to out, but for a sequence that data
  // ends inside of, which waits for the next call.
  void Convert(std::string_view data, std::u16string& out);

  // The end of the text: a sequence still waiting for its end becomes one
  // U+FFFD for each of its bytes.
  void Finish(std::u16string& out);

  // True while the first bytes of a sequence wait for the rest.
  bool holding() const { return held_size_ > 0; }

 private:
  char held_[3] = {};
  size_t held_size_ = 0;
};

// The number of UTF-16 units of the text (an invalid byte counts as the
// U+FFFD it becomes): the measure of the system's path length limit.
size_t Utf16Length(std::string_view utf8);

}  // namespace qm::platform
