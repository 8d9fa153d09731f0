#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/position.h"
#include "lib/util/error.h"

// JSON (RFC 8259) in two steps: Validate checks a whole input first, so that
// nothing is stored from a document with a syntax error; a Cursor then walks
// the validated text without any further checks or recursion.
namespace qm::text::json {

// Checks that input is exactly one JSON value with nothing but white space
// around it. Error texts:
//   unexpected end of JSON input
//   invalid character 'x' looking for beginning of value
//   invalid character 'x' looking for beginning of object key string
//   invalid character 'x' after object key
//   invalid character 'x' after object key:value pair
//   invalid character 'x' after array element
//   invalid character 'x' in string literal
//   invalid character 'x' in string escape code
//   invalid character 'x' in \u hexadecimal character escape
//   invalid character 'x' in numeric literal
//   invalid character 'x' after decimal point in numeric literal
//   invalid character 'x' in exponent of numeric literal
//   invalid character 'x' in literal true (expecting 'r')
//   invalid character 'x' after top-level value
//   exceeded max depth                      (more than 10000 nested levels)
// The character is written as a quoted character ('x', '"', '\'', '\n', '\x01';
// a byte of 0x80 or more as the character with that code point), and every
// "invalid character" text ends with where it stands: " (line L, column C)",
// columns counted in characters.
Error Validate(std::string_view input);

// Validate without the position: an "invalid character" error comes without
// its " (line L, column C)", and at gets the offset of that character, for a
// caller that works the position out itself (PositionedError).
Error CheckSyntax(std::string_view input, size_t& at);

// CheckSyntax in steps, for a caller that follows how far the check has
// come (a reader of the same text beside it).
class SyntaxCheck {
 public:
  explicit SyntaxCheck(std::string_view input) : input_(input) {}

  // Checks on until all below until is read, or to the end of the check.
  // True once the check ended: then error() and at() are CheckSyntax's.
  bool CheckTo(size_t until);

  // The offset below which the check has read all it will read: once it
  // ended, the input's size, or at() after an error.
  size_t passed() const { return passed_; }
  const Error& error() const { return error_; }
  size_t at() const { return at_; }

 private:
  std::string_view input_;
  size_t at_ = 0;
  size_t passed_ = 0;
  std::vector<char> open_;  // the containers it is inside: '{' or '['
  Error error_;
  bool ended_ = false;
};

// A CheckSyntax error as Validate gives it, with the position of at.
Error PositionedError(const Error& err, Position at);

// The error that Validate gives for every text that begins with head, where
// head alone shows it; none where the text may still turn out valid, or
// fail further on. The check reads from the start and never looks back, so
// an error it finds before head's end is the whole text's error too; at the
// end of head it could be only the end of head.
Error HeadError(std::string_view head);

enum class Kind { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };

// Kind names as messages use them: "object", "array", "string", "number",
// "bool" (for true and false), "null".
std::string_view KindName(Kind k);

// Walks a validated JSON text. Every call expects the value or position the
// previous calls left it at; on text that did not pass Validate the results
// are unspecified (but memory-safe).
class Cursor {
 public:
  explicit Cursor(std::string_view validated) : input_(validated) {}

  // The kind of the value at the cursor.
  Kind Peek() {
    switch (Current()) {
      case '{':
        return Kind::kObject;
      case '[':
        return Kind::kArray;
      case '"':
        return Kind::kString;
      case 't':
        return Kind::kTrue;
      case 'f':
        return Kind::kFalse;
      case 'n':
        return Kind::kNull;
      default:
        return Kind::kNumber;
    }
  }

  // Objects: EnterObject consumes "{"; NextKey then reads one key (unescaped
  // into key) and its ":" and returns true, or consumes "}" and returns false.
  void EnterObject();
  bool NextKey(std::string& key);
  // The same with the key as ReadStringView gives it.
  bool NextKey(std::string_view& key, std::string& scratch);

  // Arrays: EnterArray consumes "["; NextElement returns true when a value
  // follows, or consumes "]" and returns false.
  void EnterArray();
  bool NextElement();

  // Reads a string value into out, replacing its contents, unescaped: \uXXXX pairs joined, lone
  // surrogates and bytes that are not valid UTF-8 replaced by U+FFFD.
  void ReadString(std::string& out);
  // Reads a string value the same way, without copying it when it can: the
  // result is a view of the input when the text is there as it is (no escapes,
  // valid UTF-8), else of scratch, which then holds the unescaped text. The
  // view lasts until scratch or the input change.
  std::string_view ReadStringView(std::string& scratch);
  // Reads a number and returns its literal text.
  std::string_view ReadNumber();
  // Reads true, false or null.
  void ReadLiteral();
  // Skips one value of any kind and depth, without recursion.
  void Skip();

  // Where the cursor stands in the text; after Peek, the first byte of the
  // value.
  size_t offset() const { return pos_; }
  // Where the key NextKey read last begins (its opening quote).
  size_t key_offset() const { return key_at_; }
  // Goes on from offset at, where an earlier walk of the same text stood
  // with nothing pending (between two values of an array, say).
  void MoveTo(size_t at) { pos_ = at; }

 private:
  void SkipSpace();
  // The byte at the cursor after white space, or NUL at the end.
  char Current() {
    // A byte above ' ' is never white space, so a token right at the cursor,
    // the usual case, needs no call.
    if (pos_ < input_.size() && static_cast<unsigned char>(input_[pos_]) > ' ') {
      return input_[pos_];
    }
    return CurrentAfterSpace();
  }
  char CurrentAfterSpace();
  void SkipString();
  // Appends the rest of a string from pos_ to out, unescaped, and moves past
  // its closing quote.
  void UnescapeRest(std::string& out);

  std::string_view input_;
  size_t pos_ = 0;
  size_t key_at_ = 0;
};

}  // namespace qm::text::json
