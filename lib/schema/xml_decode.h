#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/schema/budget.h"
#include "lib/schema/read_ahead.h"
#include "lib/schema/read_notes.h"
#include "lib/schema/schema.h"
#include "lib/text/same_bytes.h"
#include "lib/text/xml_tokenizer.h"
#include "lib/util/error.h"

namespace qm::schema {

// Stores the text of an attribute or element into a value of a scalar type
// (text, integer, float, boolean, or a value with its own text form).
Error SetFromText(const Type* type, void* value, std::string_view text);

// Fills records from an XML document by their field tables.
//
// Attributes and child elements are matched to fields by local name (a
// namespace prefix is ignored); anything unmatched is skipped whole. A list
// field gets one entry per matching element, in document order; any other
// field is decoded again for every occurrence, so for plain values the last
// one wins and records merge. Numbers and booleans are trimmed first, texts
// and values with their own text form are taken as they stand. A number or
// boolean that does not convert is reported with where it stands: "line N,
// <element>: " or "line N, <element attribute>: " before the parser's words
// (counted only then, from the start of the input). List entries
// and the tokenizer's own arrays are paid from a budget; past it the reading
// ends with its error.
class XmlDecoder {
 public:
  explicit XmlDecoder(std::string_view input) : XmlDecoder(input, EntryBudget(input.size())) {}

  // Reads within the given budget instead of the one for the input's size.
  XmlDecoder(std::string_view input, EntryBudget budget)
      : tokenizer_(input, {&GrowTokenizerArray, this}), budget_(budget) {}

  // Reads the document from source as it goes, within the budget (which the
  // caller sizes from what it knows of the document's length).
  XmlDecoder(text::xml::Source& source, EntryBudget budget)
      : tokenizer_(source, {&GrowTokenizerArray, this}), budget_(budget) {}

  // The tokenizer holds the decoder's address.
  XmlDecoder(const XmlDecoder&) = delete;
  XmlDecoder& operator=(const XmlDecoder&) = delete;

  // Tells notes what the walk takes and passes over, and reads on after the
  // first element to tell what comes there (see ReadNotes).
  void TellNotes(ReadNotes* notes) { notes_ = notes; }

  // What is left of the budget: after DecodeDocument, what loading may
  // still spend beside the entries.
  const EntryBudget& budget() const { return budget_; }

  // Decodes the document's first element into value, a record whose table
  // names the root element with an XmlForm::kRoot field. Nothing after the
  // end of that element is read. A document without any element gives "EOF".
  Error DecodeDocument(const Type* type, void* value);

  // Decodes the element whose start token was read last into value, through
  // its end token. Used by records that read their own element.
  Error DecodeElement(const Type* type, void* value);

 private:
  // Where a text stands: the offset of its first non-blank byte in the
  // document, kNowhere when there is no text.
  static constexpr uint64_t kNowhere = ~uint64_t{0};

  // skip_text: the caller has no use for character data here.
  Error Next(bool skip_text = false);
  Error Skip();
  // Collects the text of the element whose start was read last into text:
  // a view of the input when it came as one piece that needs no decoding,
  // else decoded into scratch. The input is pinned from where the text
  // starts: the caller unpins it once the value is stored.
  Error CollectText(std::string& scratch, std::string_view& text, uint64_t& at);
  // Stores text into a field's value; a number or boolean that does not
  // convert is reported with the line of at and the place it names. Inline,
  // as it runs for every value: only a failure leaves it (Framed).
  Error SetValue(const Type* type, void* value, std::string_view text, uint64_t at,
                 std::string_view element, std::string_view attribute = {}) {
    Error err = SetFromText(type, value, text);
    if (!err) return err;
    return Framed(std::move(err), type, at, element, attribute);
  }
  // The error of SetFromText as SetValue reports it.
  Error Framed(Error err, const Type* type, uint64_t at, std::string_view element,
               std::string_view attribute);
  Error DecodeRecord(const Record& record, void* value);
  // The notes of a value's text, and of an attribute (its name, and its
  // text when a field takes it), out of the way of the walk's own work.
  [[gnu::noinline, gnu::cold]] void NoteText(const Type* type, std::string_view text, uint64_t at);
  [[gnu::noinline, gnu::cold]] void NoteAttribute(const Field* field, const text::xml::Attr& attr);
  // Where the start tag read last begins (its "<").
  uint64_t StartTagAt() const;
  // Tells notes where the first markup or text after the first element is,
  // and what stands before it that XML does not allow there.
  void NoteAfterRoot();
  void NoteBeforeRoot();
  // Tells notes of the text just read in element, a record without text of
  // its own, unless it is blank.
  void NoteIgnoredText(std::string_view element);
  Error DecodeField(const Field& field, void* record);
  // One entry of the list field, appended to list.
  Error DecodeEntry(const Field& field, void* list);
  static Error GrowTokenizerArray(void* decoder, size_t old_bytes, size_t new_bytes);

  // Pays from the budget with pay, a call of it; when the budget runs out
  // while readers ahead hold loans of it, the loans come back and pay is
  // made once more.
  template <class Pay>
  Error PayFromBudget(Pay pay) {
    Error err = pay(budget_);
    if (err && ahead_ != nullptr && ahead_->TakeBackLoans()) err = pay(budget_);
    return err;
  }

  // The readers ahead (xml_ahead.cc) read runs of the root's children with
  // a decoder of their own, and take over in this one.
  friend class XmlAheadPart;
  friend class XmlAheadWalk;

  text::xml::Tokenizer tokenizer_;
  text::xml::Token token_;
  std::string text_;  // the text of the value being converted
  // The name of the element being decoded, from the field table (the same
  // bytes as the document's, which may have left the tokenizer's window).
  std::string_view element_;
  std::string root_name_;
  std::string root_prefix_;
  EntryBudget budget_;
  // Readers ahead of this walk, if any: met between two children of the
  // document's first element once the walk has come to next_at().
  ReadAhead* ahead_ = nullptr;
  ReadNotes* notes_ = nullptr;
};

// Finds the field of that form and name, looking first at the field the last
// search found (next): documents mostly give fields in table order, the
// order they are written in, and list entries one after another, so the
// search usually ends at its first or second step.
[[gnu::always_inline]] inline const Field* FindField(const Record& record, XmlForm form,
                                                     std::string_view local, size_t& next) {
  size_t n = record.fields.size();
  for (size_t step = 0; step < n; ++step) {
    size_t i = next + step < n ? next + step : next + step - n;
    const Field& f = record.fields[i];
    if (f.xml_form == form && text::SameBytes(f.xml_name, local)) {
      next = i;
      return &f;
    }
  }
  return nullptr;
}

}  // namespace qm::schema
