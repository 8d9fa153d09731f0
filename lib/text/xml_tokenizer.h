#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/error.h"

// A pull tokenizer for XML 1.0 over a document held whole in memory. It checks
// well-formedness as it goes and hands out views into the input, so reading a
// document allocates almost nothing; text that holds references or carriage
// returns is decoded only when a reader asks for it.
namespace qm::text::xml {

// An element or attribute name split at its one colon. Without a colon (or
// with a colon at either end) the whole name is the local part.
struct Name {
  std::string_view prefix;
  std::string_view local;
};

// Text as it stands in the input, already checked: references name one of the
// five predefined entities or a valid character, and every character is one
// that XML allows.
struct RawText {
  std::string_view raw;
  bool plain = true;   // raw is the text itself: no reference, no carriage return
  bool cdata = false;  // from a CDATA section: references are not expanded
};

// Appends the text that t stands for: references expanded (not in CDATA), CR LF
// and lone CR turned into LF.
void AppendText(const RawText& t, std::string& out);

struct Attr {
  Name name;
  RawText value;
};

enum class TokenKind { kStartElement, kEndElement, kCharData, kEnd };

// Asked before one of the tokenizer's own arrays grows: the names of the open
// elements and the attributes of a start token grow with the input, so a
// reader that bounds its memory has to count them. Gets the bytes of the array
// before and after the growth; an error ends the reading with that error.
struct GrowthCheck {
  Error (*check)(void* context, size_t old_bytes, size_t new_bytes) = nullptr;
  void* context = nullptr;
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  Name name;                // start and end elements
  std::vector<Attr> attrs;  // start elements, in document order; reused between calls
  RawText text;             // character data (a text run or one CDATA section)
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input, GrowthCheck growth = {})
      : input_(input), growth_(growth) {}

  // Reads the next token into tok. Comments, processing instructions and the
  // document type declaration are checked and passed over without a token. A
  // self-closing element gives a start token and then an end token. Text before
  // the first element comes as character data like any other. The first
  // element is the whole document: once it has closed the token is kEnd and the
  // rest of the input is never read; an input that ends before any element
  // also gives kEnd. Repeated attributes are all kept, in order. Errors are whole
  // messages: "XML syntax error on line N: <reason>", or, for an XML declaration
  // naming another version or encoding, the unframed texts
  //   xml: unsupported version "1.1"; only version 1.0 is supported
  //   xml: unsupported encoding "latin1"; only UTF-8 is supported
  // An error of the growth check is passed on as it is. After an error the
  // tokenizer must not be used again.
  Error Next(Token& tok);

  // Number of elements open after the last token.
  size_t depth() const { return open_.size(); }

 private:
  // Grows a full array, after asking the growth check.
  template <class T>
  Error MakeRoom(std::vector<T>& v);

  std::string_view input_;
  GrowthCheck growth_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;  // raw names of the open elements
  bool pending_end_ = false;            // a self-closing element still owes its end token
};

}  // namespace qm::text::xml
