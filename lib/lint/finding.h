#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lib/lint/rules.h"
#include "lib/text/position.h"

namespace qm::lint {

// Where something stands: a byte offset of the document, and, once it is
// placed, its line and column (0 until then).
struct Where {
  uint64_t at = ~uint64_t{0};
  size_t line = 0;
  size_t column = 0;
};

// Moves where on over passed, the text that follows it: lines and columns
// counted as text::PositionOf counts them. Used by whatever places things
// in order, so that a text is counted once however many places it has.
inline void MoveOn(Where& where, std::string_view passed) {
  where.at += passed.size();
  const size_t lines = text::CountLines(passed);
  if (lines > 0) {
    where.line += lines;
    where.column = 1;
    passed.remove_prefix(passed.rfind('\n') + 1);
  }
  where.column += text::PositionOf(passed, passed.size()).column - 1;
}

// One thing to tell the user about a document.
struct Finding {
  static constexpr uint64_t kNowhere = ~uint64_t{0};

  Rule rule;
  Severity severity;
  std::string message;
  // Where it stands: a byte offset of the document; or, where only that is
  // known, a line; or neither (a file that cannot be read).
  uint64_t at = kNowhere;
  size_t line = 0;
  // Filled in from at by Locate: lines and columns from 1, columns in
  // characters; column 0 when only the line is known.
  size_t column = 0;

  static Finding Made(Rule rule, Severity severity, std::string message, const Where& w) {
    Finding f{rule, severity, std::move(message)};
    f.Place(w);
    return f;
  }

  void Place(const Where& w) {
    at = w.at;
    line = w.line;
    column = w.column;
  }
};

}  // namespace qm::lint
