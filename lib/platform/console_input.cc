/*
 * Turns console reads into text one UTF-16 unit at a time, holding back a CR or high surrogate
 * until the next unit, in this read or a later one, shows how it goes out.
 */
#include "lib/platform/console_input.h"

namespace qm::platform {
namespace {

constexpr char16_t kCtrlZ = 0x1A;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

bool ConsoleInput::Add(std::u16string_view read, std::u16string& out) {
  if (ended_) return false;
  for (char16_t c : read) {
    if (held_ == u'\r' && c == u'\n') {
      held_ = 0;
      out.push_back(u'\n');
      line_start_ = true;
      continue;
    }
    // A held CR without its LF is ordinary text and does not start a line, so Ctrl+Z right after
    // it is kept.
    if (held_ != 0) {
      out.push_back(held_);
      held_ = 0;
      line_start_ = false;
    }
    if (line_start_ && c == kCtrlZ) {
      ended_ = true;
      return false;
    }
    if (c == u'\r' || IsHighSurrogate(c)) {
      held_ = c;
      continue;
    }
    out.push_back(c);
    line_start_ = c == u'\n';
  }
  return true;
}

void ConsoleInput::Finish(std::u16string& out) {
  if (held_ != 0) out.push_back(held_);
  held_ = 0;
  ended_ = true;
}

}  // namespace qm::platform
