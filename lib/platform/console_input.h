#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// What is typed or pasted into a Windows console, as ReadConsoleW gives it
// (UTF-16 lines that end in CR LF, in reads that may end anywhere: a line
// longer than the read's buffer comes in several), made into the text that
// the same document gives when it is redirected from a file. Lines end in LF
// as the document's own do (CR LF is the console's line end, whatever the
// pasted text had), and Ctrl+Z at the start of a line ends the input, as it
// does for every console program; elsewhere in a line it is a character of
// the text. A plain function of text, so both systems build and test it.
class ConsoleInput {
 public:
  // Appends to out the text that one read completes. A CR or the first half
  // of a surrogate pair at the end of the read waits for the next one.
  // Returns false once the input has ended, and takes nothing more then.
  bool Add(std::u16string_view read, std::u16string& out);

  // The console has no more input: what waits goes out (a lone half of a
  // surrogate pair, which the conversion to UTF-8 makes U+FFFD).
  void Finish(std::u16string& out);

  bool ended() const { return ended_; }

 private:
  bool line_start_ = true;
  bool ended_ = false;
  char16_t held_ = 0;  // a CR or a high surrogate, or 0
};

}  // namespace qm::platform
