#pragma once

#include <cstdint>
#include <string_view>

#include "lib/schema/schema.h"

namespace qm::schema {

// How a name stands in the document.
enum class NameForm : uint8_t { kElement, kAttribute, kKey };

// What the readers take or pass over without a word, told as they go to a
// program that shows it to the user (the lint program). Loading says
// nothing of a name it does not know, of an attribute given twice or of a
// text that reads as an enumeration's fallback: it is what a user who edits
// the document by hand most wants to hear. The readers call these on their
// own thread, in document order, and only the walk does (a document read
// with notes is read without readers ahead). Offsets count bytes from the
// start of the document.
class ReadNotes {
 public:
  virtual ~ReadNotes() = default;

  // The element or object of a record begins at at, and ends. Between the
  // two come the notes of its names and values.
  virtual void Begin(const Record& record, uint64_t at) = 0;
  virtual void End() = 0;

  // A name of the record now open, at at: the field that takes it, or null
  // when none does and the reader skips it whole.
  virtual void Name(const Field* field, NameForm form, std::string_view name, uint64_t at) = 0;

  // The text of a value stored into a value of type, at at (where its
  // first non-blank byte stands). Comes after the Name of its field, but for
  // the text of a record's own element, which comes before its End.
  virtual void Text(const Type* type, std::string_view text, uint64_t at) = 0;

  // What comes after the document's first element, which loading never
  // reads: at is where the first such markup or non-blank text begins.
  virtual void AfterRoot(uint64_t at) = 0;

  // Content that the reader passes over where it stands: text in an
  // element that holds none, an element inside a value. what says what and
  // where.
  virtual void Ignored(uint64_t at, std::string_view what) = 0;

  // Where the listener still needs the text from, when the reader gives the
  // text it has passed back to the system as it goes (a JSON text read
  // whole): nothing from there on is given back. 0, the default, keeps it
  // all.
  virtual uint64_t TextNeededFrom() const { return 0; }

  // Markup that the reader lets pass although XML does not allow it there,
  // at at: what says what it is.
  virtual void NotWellFormed(uint64_t at, std::string_view what) = 0;
};

}  // namespace qm::schema
