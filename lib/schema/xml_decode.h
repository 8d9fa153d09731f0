#pragma once

#include <string>
#include <string_view>

#include "lib/schema/budget.h"
#include "lib/schema/schema.h"
#include "lib/text/xml_tokenizer.h"
#include "lib/util/error.h"

namespace qm::schema {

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
      : input_(input), tokenizer_(input, {&GrowTokenizerArray, &budget_}), budget_(budget) {}

  // The tokenizer holds the address of the budget.
  XmlDecoder(const XmlDecoder&) = delete;
  XmlDecoder& operator=(const XmlDecoder&) = delete;

  // Decodes the document's first element into value, a record whose table
  // names the root element with an XmlForm::kRoot field. Nothing after the
  // end of that element is read. A document without any element gives "EOF".
  Error DecodeDocument(const Type* type, void* value);

  // Decodes the element whose start token was read last into value, through
  // its end token. Used by records that read their own element.
  Error DecodeElement(const Type* type, void* value);

 private:
  Error Next();
  Error Skip();
  // at: where the text begins in the input (its first non-blank byte), or
  // null when there is none.
  Error CollectText(std::string& out, const char*& at);
  // Stores text into a field's value; a number or boolean that does not
  // convert is reported with the line of at and the place it names.
  Error SetValue(const Type* type, void* value, std::string_view text, const char* at,
                 std::string_view element, std::string_view attribute = {});
  Error DecodeRecord(const Record& record, void* value);
  Error DecodeField(const Field& field, void* record);
  static Error GrowTokenizerArray(void* budget, size_t old_bytes, size_t new_bytes);

  std::string_view input_;
  text::xml::Tokenizer tokenizer_;
  text::xml::Token token_;
  std::string text_;  // the text of the value being converted
  EntryBudget budget_;
};

// Stores the text of an attribute or element into a value of a scalar type
// (text, integer, float, boolean, or a value with its own text form).
Error SetFromText(const Type* type, void* value, std::string_view text);

}  // namespace qm::schema
