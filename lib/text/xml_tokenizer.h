#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/error.h"

// A pull tokenizer for XML 1.0, over a document held whole in memory or read
// piece by piece from a source. It checks well-formedness as it goes and hands
// out views into its window of the input, so reading a document allocates
// almost nothing; text that holds references or carriage returns is decoded
// only when a reader asks for it.
namespace qm::text::xml {

// Where a streamed document comes from.
class Source {
 public:
  // Reads up to n bytes of the document from offset on into buf and returns
  // how many; 0 only at the end of the document. The tokenizer asks for the
  // bytes in order, but a source that more than one tokenizer reads (on
  // other threads) is asked for any part of the document.
  virtual Result<size_t> Read(char* buf, size_t n, uint64_t offset) = 0;

  virtual ~Source() = default;
};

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
  // Over a document held whole.
  explicit Tokenizer(std::string_view input, GrowthCheck growth = {})
      : data_(input.data()), visible_(input.size()), stored_(input.size()), growth_(growth) {}

  // Over a document read from source as the tokens need it. The views of a
  // token stay valid until the next call of Next; bytes from a pinned offset
  // on stay in the window until unpinned.
  explicit Tokenizer(Source& source, GrowthCheck growth = {});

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
  //
  // With skip_text, character data is checked as always but passed over
  // without a token, for readers that have no use for it here.
  Error Next(Token& tok, bool skip_text = false);

  // Right after a start token: when the element holds nothing but plain text
  // (no markup, reference, carriage return or byte that needs a closer look)
  // and its end tag follows in the window, reads through the end tag and
  // gives the text, as Next would give it as character data and then the end
  // token. Otherwise reads nothing and returns false. A shortcut for the
  // most common element; Next gives the same in any case.
  bool NextPlainTextAndEnd(std::string_view& text);

  // Number of elements open after the last token.
  size_t depth() const { return open_.size(); }

  // Where the next token, or the text before it, starts.
  uint64_t Position() const { return base_ + pos_; }

  // Where the first processing instruction named xml (in any case) stands
  // that is not the XML declaration at the very start, which the tokenizer
  // lets pass; kNoPin without one. For a reader that tells what is not
  // well-formed although it reads. ~0 without one.
  uint64_t reserved_target_at() const { return reserved_target_at_; }

  // Once the first element has closed (Next gave kEnd): reads on from there
  // to the end of the input, as if the document went on, for a reader that
  // looks at what comes after the document (which a well-formed one has
  // none of but comments, processing instructions and white space).
  void ReadOn() {
    done_ = false;
    past_first_ = true;
  }

  // A self-closing element still owes its end token.
  bool pending_end() const { return pending_end_; }

  // Before the first Next: reads on as if the document's first element,
  // named name, had been opened and the document went on at offset. For a
  // reader that starts in the middle of a document, between two children of
  // its first element. The tokenizer's input (or source) starts at offset.
  Error StartInside(Name name, uint64_t offset);

  // Between two tokens, with nothing pinned: goes on at offset, further on,
  // over bytes that another tokenizer read and found to hold lines line
  // feeds.
  void SkipTo(uint64_t offset, size_t lines);

  // The room of the array of open elements, and room made for at least n
  // of them (paid by the caller, not through the growth check).
  size_t open_capacity() const { return open_.capacity(); }
  void ReserveOpen(size_t n) { open_.reserve(n); }
  static constexpr size_t kOpenBytes = 3 * sizeof(uint64_t);

  // The offset in the document of p, a byte of the last token.
  uint64_t OffsetOf(const char* p) const { return base_ + static_cast<uint64_t>(p - data_); }

  // The bytes [offset, offset + size) of the document, which must be pinned
  // or belong to the last token.
  std::string_view View(uint64_t offset, size_t size) const {
    return std::string_view(data_ + (offset - base_), size);
  }

  // The line (from 1) of the byte at offset, which must be pinned or belong
  // to the last token. Counted only when asked: reading pays nothing for it.
  size_t LineAt(uint64_t offset) const;

  // Keeps the bytes from offset on (an offset of the last token) in the
  // window until Unpin is given what pin() was before. Pins nest.
  uint64_t pin() const { return pin_; }
  void Pin(uint64_t offset) { pin_ = std::min(pin_, offset); }
  void Unpin(uint64_t before) { pin_ = before; }

 private:
  static constexpr uint64_t kNoPin = ~uint64_t{0};

  // A start or end tag, or the whole token, as one scan of the window.
  Error Scan(Token& tok);
  // Makes room and reads more of the source into the window.
  Error Fill();
  // Grows a full array, after asking the growth check.
  template <class T>
  Error MakeRoom(std::vector<T>& v);
  // Copies the names of open elements that start before window offset keep,
  // as those bytes are about to leave the window.
  void KeepOpenNames(size_t keep);
  // Notes the instruction at window offset at when it is named xml where it
  // may not be (reserved_target_at).
  void NoteReservedTarget(std::string_view in, size_t at);
  std::string_view OpenName(size_t i) const {
    const char* at = i < kept_ ? names_.data() + open_[i].start : data_ + (open_[i].start - base_);
    return std::string_view(at, open_[i].size);
  }
  // Closes the innermost open element. The first element is the whole
  // document: once it has closed, nothing more is read.
  void PopOpen() {
    if (open_.size() == kept_) {
      --kept_;
      names_.resize(open_.back().start);
    }
    open_.pop_back();
    done_ = open_.empty() && !past_first_;
  }
  // Where the end tag of the innermost open element ends (just past its
  // '>'), when one stands at p exactly as "</name>"; 0 otherwise.
  size_t EndTagOfOpen(std::string_view in, size_t p) const;

  // The window: bytes [0, visible_) of data_ may be scanned; [visible_,
  // stored_) is the start of a UTF-8 sequence whose rest is not read yet.
  // The window begins at offset base_ of the document, after lines_before_
  // line feeds.
  const char* data_ = nullptr;
  size_t visible_ = 0;
  size_t stored_ = 0;
  uint64_t base_ = 0;
  size_t lines_before_ = 0;
  Source* source_ = nullptr;
  std::vector<char> buffer_;              // the window's storage when streaming
  bool more_ = false;                     // the source may hold more after the window
  size_t gather_ = 1;                     // the least a refill reads
  uint64_t last_fill_at_ = ~uint64_t{0};  // where the scan stood at the last refill
  uint64_t pin_ = kNoPin;

  GrowthCheck growth_;
  size_t pos_ = 0;  // in the window
  // The open elements. The names of the first kept_ are copies in names_
  // (start is an offset there); the others are still in the window (start is
  // their offset in the document). A name is copied only when its bytes
  // leave the window, so most elements open and close without a copy.
  struct Open {
    uint64_t start;
    size_t size;
    size_t colon;  // where the name splits (npos: it does not)
  };
  static_assert(sizeof(Open) == kOpenBytes);
  std::vector<Open> open_;
  size_t kept_ = 0;
  std::vector<char> names_;
  bool pending_end_ = false;  // a self-closing element still owes its end token
  Name pending_name_;         // and this is its name
  bool done_ = false;         // the first element has closed: nothing more is read
  bool past_first_ = false;   // but for a reader that asked to read on (ReadOn)
  uint64_t reserved_target_at_ = kNoPin;
  bool needs_more_ = false;  // the last scan ran into the window's end
  bool skip_text_ = false;   // character data gives no token
};

}  // namespace qm::text::xml
