/*
 * Walks the tokens of an XML document recursively and stores their text into typed memory as the
 * field tables direct. DecodeDocument finds the first start tag and DecodeElement picks the way to
 * read it: the type's own reader, DecodeRecord, or CollectText followed by SetValue. DecodeRecord
 * comes back to DecodeElement for each matched child through DecodeField and DecodeEntry. The
 * levels share token_, which the next read overwrites, and element_, which must be set before
 * DecodeElement is called. Whoever handles a start tag has to read through its end tag, or the
 * loop of the enclosing record would take the wrong end for its own.
 */
#include "lib/schema/xml_decode.h"

#include <algorithm>

#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::schema {

using text::xml::TokenKind;

namespace {

// The text that a raw run stands for, as a view: the raw bytes themselves when
// nothing needs decoding, otherwise the decoded text in scratch.
std::string_view TextOf(const text::xml::RawText& raw, std::string& scratch) {
  // The result borrows from raw or from scratch, so it has to be used before scratch is filled
  // again. DecodeRecord passes text_ for every attribute and stores each value before it turns to
  // the next.
  if (raw.plain) return raw.raw;
  scratch.clear();
  text::xml::AppendText(raw, scratch);
  return scratch;
}

void AppendTextOf(const text::xml::RawText& raw, std::string& out) {
  if (raw.plain) {
    out.append(raw.raw);
  } else {
    text::xml::AppendText(raw, out);
  }
}

// Where a blank-trimmed value begins: its first byte that is not white space,
// or where it starts when it is all blanks.
bool IsBlank(char c) {
  // Any other byte, those of a no-break space included, counts as text.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Empty, or white space alone (which FirstNonBlank does not tell apart
// from a text that starts with a non-blank byte).
bool IsAllBlank(std::string_view raw) {
  return std::all_of(raw.begin(), raw.end(), IsBlank);
}

// Gives a pointer into raw rather than an index, because OffsetOf turns such pointers into
// document offsets.
const char* FirstNonBlank(std::string_view raw) {
  for (const char& c : raw) {
    if (!IsBlank(c)) return &c;
  }
  return raw.data();
}

// The kinds whose conversion errors Framed puts a place before.
bool IsNumberOrBool(Kind kind) {
  return kind == Kind::kInt || kind == Kind::kFloat || kind == Kind::kBool;
}

}  // namespace

Error SetFromText(const Type* type, void* value, std::string_view s) {
  switch (type->kind) {
    case Kind::kString:
      static_cast<std::string*>(value)->assign(s);
      return {};
    case Kind::kInt: {
      // An empty text is zero; a text of blanks is not (it trims to nothing).
      if (s.empty()) {
        *static_cast<int64_t*>(value) = 0;
        return {};
      }
      // The value is written only once the parse has succeeded, so after an error the field still
      // holds what it held before.
      Result<int64_t> r = text::ParseInt(text::TrimSpace(s));
      if (r.error) return r.error;
      *static_cast<int64_t*>(value) = r.value;
      return {};
    }
    case Kind::kFloat: {
      if (s.empty()) {
        *static_cast<double*>(value) = 0;
        return {};
      }
      Result<double> r = text::ParseFloat(text::TrimSpace(s));
      if (r.error) return r.error;
      *static_cast<double*>(value) = r.value;
      return {};
    }
    case Kind::kBool: {
      if (s.empty()) {
        *static_cast<bool*>(value) = false;
        return {};
      }
      Result<bool> r = text::ParseBool(text::TrimSpace(s));
      if (r.error) return r.error;
      *static_cast<bool*>(value) = r.value;
      return {};
    }
    case Kind::kText:
      // No shortcut for an empty text here: the type's own reader gets it, and any blanks around a
      // text, unchanged.
      return type->text->unmarshal(value, s);
    case Kind::kRecord:
    case Kind::kList:
    case Kind::kStringMap:
    case Kind::kXmlName:
      break;
  }
  return {};  // no text form: nothing to store
}

// Static, with the decoder passed as an address, since the constructors hand it to the tokenizer
// as a callback. Going through PayFromBudget lets loans of readers ahead come back before a growth
// is refused.
Error XmlDecoder::GrowTokenizerArray(void* decoder, size_t old_bytes, size_t new_bytes) {
  return static_cast<XmlDecoder*>(decoder)->PayFromBudget(
      [&](EntryBudget& budget) { return budget.Grow(old_bytes, new_bytes); });
}

Error XmlDecoder::Next(bool skip_text) {
  return tokenizer_.Next(token_, skip_text);
}

Error XmlDecoder::Skip() {
  // The start tag of the skipped element is already read, so one level is open. With <b></b>
  // inside it, depth goes 1, 2, 1, 0.
  size_t depth = 1;
  while (depth > 0) {
    if (Error err = Next(true)) return err;
    if (token_.kind == TokenKind::kStartElement) {
      ++depth;
    } else if (token_.kind == TokenKind::kEndElement) {
      --depth;
    }
  }
  return {};
}

Error XmlDecoder::Framed(Error err, const Type* type, uint64_t at, std::string_view element,
                         std::string_view attribute) {
  // Errors from a type's own text form pass through unchanged, without a line.
  if (!IsNumberOrBool(type->kind)) return err;
  // Lines are counted only now, so that reading pays nothing for them.
  size_t line = at == kNowhere ? 1 : tokenizer_.LineAt(at);
  std::string msg = "line " + std::to_string(line) + ", <";
  msg.append(element);
  if (!attribute.empty()) msg.append(" ").append(attribute);
  msg.append(">: ").append(err.message());
  return Error(std::move(msg));
}

// Tries the common case first, one plain run closed by the end tag. Otherwise it reads token by
// token, keeps a view while there is a single plain piece, and moves to scratch at the first piece
// that needs decoding or at the second piece. Text on both sides of a child is joined:
// <a>1<b>x</b>2</a> gives "12".
Error XmlDecoder::CollectText(std::string& scratch, std::string_view& text, uint64_t& at) {
  at = kNowhere;
  if (tokenizer_.NextPlainTextAndEnd(text)) {
    // What the loop below makes of one plain piece and the end token.
    if (!text.empty()) {
      at = tokenizer_.OffsetOf(FirstNonBlank(text));
      // Pinned from the first byte of the text, not the first non-blank one, as string values keep
      // their leading blanks.
      tokenizer_.Pin(tokenizer_.OffsetOf(text.data()));
    }
    // The shortcut does not fill token_, so the kind is set by hand to leave the state a read end
    // tag would leave.
    token_.kind = TokenKind::kEndElement;
    return {};
  }
  // An offset, not a pointer: with a source the bytes may move while more is read, and View finds
  // them again.
  uint64_t first = kNowhere;  // where the first piece starts
  size_t first_size = 0;
  bool decoded = false;  // the text is in scratch
  for (;;) {
    if (Error err = Next()) return err;
    switch (token_.kind) {
      case TokenKind::kCharData: {
        const text::xml::RawText& piece = token_.text;
        if (first == kNowhere) {
          first = tokenizer_.OffsetOf(piece.raw.data());
          first_size = piece.raw.size();
          at = tokenizer_.OffsetOf(FirstNonBlank(piece.raw));
          tokenizer_.Pin(first);
          // Leaves the switch, not the loop: the next token decides whether the view is the whole
          // text.
          if (piece.plain) break;  // a view may do
          scratch.clear();
          decoded = true;
        } else if (!decoded) {
          // The first piece was plain, so its raw bytes are its text and can be copied as they
          // are.
          scratch.assign(tokenizer_.View(first, first_size));
          decoded = true;
        }
        AppendTextOf(piece, scratch);
        break;
      }
      case TokenKind::kStartElement:
        // Told before Skip, which overwrites the token that the name and StartTagAt come from.
        if (notes_ != nullptr) {
          std::string what = "element <";
          what.append(token_.name.local).append("> inside <").append(element_);
          what.append(">, which holds a value");
          notes_->Ignored(StartTagAt(), what);
        }
        if (Error err = Skip()) return err;
        break;
      case TokenKind::kEndElement:
      case TokenKind::kEnd:
        if (decoded) {
          text = scratch;
        } else if (first != kNowhere) {
          text = tokenizer_.View(first, first_size);
        } else {
          text = {};
        }
        return {};
    }
  }
}

Error XmlDecoder::DecodeDocument(const Type* type, void* value) {
  for (;;) {
    if (Error err = Next(notes_ == nullptr)) return err;
    if (token_.kind == TokenKind::kEnd) return Error("EOF");
    if (token_.kind == TokenKind::kStartElement) break;
    if (token_.kind == TokenKind::kCharData) NoteBeforeRoot();
  }
  const Record& record = *type->record;
  // Copied, because element_ views this name long after the token is gone.
  root_name_.assign(token_.name.local);
  element_ = root_name_;
  // A table without a kRoot field accepts a first element of any name.
  for (const Field& f : record.fields) {
    if (f.xml_form != XmlForm::kRoot) continue;
    if (token_.name.local != f.xml_name) {
      std::string msg = "expected element type <";
      msg.append(f.xml_name).append("> but have <").append(token_.name.local).append(">");
      return Error(std::move(msg));
    }
    auto* name = static_cast<XmlName*>(f.In(value));
    // The prefix as written, not the namespace it is bound to: <x:a> stores "x".
    name->space.assign(token_.name.prefix);
    name->local.assign(token_.name.local);
  }
  root_prefix_.assign(token_.name.prefix);
  Error err = DecodeElement(type, value);
  if (!err && notes_ != nullptr) NoteAfterRoot();
  // Asked after NoteAfterRoot has read on, so what follows the first element counts too, and asked
  // even when decoding failed. All bits set means there was none.
  if (notes_ != nullptr && tokenizer_.reserved_target_at() != ~uint64_t{0}) {
    notes_->NotWellFormed(tokenizer_.reserved_target_at(),
                          "a processing instruction named xml (in any case) that is not the XML "
                          "declaration at the very start");
  }
  return err;
}

void XmlDecoder::NoteIgnoredText(std::string_view element) {
  const std::string_view raw = token_.text.raw;
  // Judged on the raw bytes: a blank written as &#32; counts as text, and so does a CDATA section
  // holding only blanks.
  if (!token_.text.cdata && IsAllBlank(raw)) return;
  const char* first = FirstNonBlank(raw);
  std::string what = "text inside <";
  what.append(element).append(">, which holds no text");
  notes_->Ignored(tokenizer_.OffsetOf(first), what);
}

void XmlDecoder::NoteBeforeRoot() {
  // Only white space may stand before the first element, as itself: the
  // tokenizer gives any text there as character data.
  const text::xml::RawText& t = token_.text;
  const std::string_view raw = t.raw;
  const char* first = FirstNonBlank(raw);
  if (t.cdata) {
    // The raw text begins after the nine bytes of "<![CDATA[", so with raw at offset 49 the
    // section is told at 40.
    notes_->NotWellFormed(tokenizer_.OffsetOf(raw.data()) - 9,
                          "a CDATA section before the first element");
  } else if (!IsAllBlank(raw)) {
    // Some byte is known not to be blank here, so first points at a real byte of raw.
    const bool reference = *first == '&';
    notes_->NotWellFormed(tokenizer_.OffsetOf(first),
                          reference ? "a character reference before the first element"
                                    : "text before the first element");
  }
}

void XmlDecoder::NoteText(const Type* type, std::string_view text, uint64_t at) {
  notes_->Text(type, text, at);
}

void XmlDecoder::NoteAttribute(const Field* field, const text::xml::Attr& attr) {
  const text::xml::Name& name = attr.name;
  // The name is told even when no field takes the attribute. Its place is the prefix if there is
  // one, since that comes first in the document.
  notes_->Name(field, NameForm::kAttribute, name.local,
               tokenizer_.OffsetOf(name.prefix.empty() ? name.local.data() : name.prefix.data()));
  if (field == nullptr) return;
  std::string scratch;
  notes_->Text(field->type, TextOf(attr.value, scratch),
               tokenizer_.OffsetOf(FirstNonBlank(attr.value.raw)));
}

uint64_t XmlDecoder::StartTagAt() const {
  const text::xml::Name& name = token_.name;
  const char* first = name.prefix.empty() ? name.local.data() : name.prefix.data();
  // Valid only while token_ is a start tag; the name follows its "<" directly.
  return tokenizer_.OffsetOf(first) - 1;
}

void XmlDecoder::NoteAfterRoot() {
  // The end token of the first element was the last read.
  tokenizer_.ReadOn();
  for (;;) {
    // Taken before the read, as a read that fails leaves no token to take a place from. Such a
    // failure is only noted and does not become the result of decoding.
    const uint64_t at = tokenizer_.Position();
    if (Next()) {
      notes_->AfterRoot(at);  // what follows does not even read
      return;
    }
    switch (token_.kind) {
      case TokenKind::kEnd:
        return;
      case TokenKind::kCharData: {
        const std::string_view raw = token_.text.raw;
        if (IsAllBlank(raw)) break;
        notes_->AfterRoot(tokenizer_.OffsetOf(FirstNonBlank(raw)));
        return;
      }
      case TokenKind::kStartElement:
        notes_->AfterRoot(StartTagAt());
        return;
      case TokenKind::kEndElement:
        notes_->AfterRoot(at);
        return;
    }
  }
}

Error XmlDecoder::DecodeElement(const Type* type, void* value) {
  // Comes before the kind, so a record type with its own reader is not read by its field table.
  if (type->xml != nullptr) return type->xml->unmarshal(*this, value);
  if (type->kind == Kind::kRecord) return DecodeRecord(*type->record, value);
  std::string_view element = element_;
  uint64_t at = kNowhere;
  // The pin of the enclosing level is remembered and put back, not cleared, since a record around
  // this element may hold one for its own text.
  uint64_t pin = tokenizer_.pin();
  std::string_view text;
  if (Error err = CollectText(text_, text, at)) return err;
  if (notes_ != nullptr) [[unlikely]] {
    NoteText(type, text, at);
  }
  // Must come before Unpin, because text may still be a view of the pinned input.
  Error err = SetValue(type, value, text, at, element);
  tokenizer_.Unpin(pin);
  return err;
}

Error XmlDecoder::DecodeRecord(const Record& record, void* value) {
  // Read once: the walk's calls could otherwise make it load the member
  // again at every token.
  ReadNotes* const notes = notes_;
  // Attributes first, in document order, so a repeated attribute ends with
  // its last value.
  std::string_view element = element_;
  if (notes != nullptr) notes->Begin(record, StartTagAt());
  size_t next = 0;
  for (const text::xml::Attr& attr : token_.attrs) {
    const Field* f = FindField(record, XmlForm::kAttr, attr.name.local, next);
    if (notes != nullptr) [[unlikely]] {
      NoteAttribute(f, attr);
    }
    if (f == nullptr) continue;
    if (Error err = SetValue(f->type, f->In(value), TextOf(attr.value, text_),
                             tokenizer_.OffsetOf(FirstNonBlank(attr.value.raw)), element,
                             attr.name.local)) {
      return err;
    }
  }

  const Field* chardata = record.chardata;
  // Text is read only if a field stores it or notes want to hear of it.
  const bool skip_text = chardata == nullptr && notes == nullptr;
  next = 0;  // elements are searched apart from attributes, each in its order
  std::string content;
  uint64_t content_at = kNowhere;
  uint64_t pin = tokenizer_.pin();

  for (;;) {
    // Checked before the next token is read, while the walk stands between two children of the
    // first element. The test is >= because a single long child can carry the walk past the point.
    if (ahead_ != nullptr && tokenizer_.depth() == 1 &&
        tokenizer_.Position() >= ahead_->next_at()) {
      if (Error err = ahead_->Meet()) return err;
    }
    if (Error err = Next(skip_text)) return err;
    switch (token_.kind) {
      case TokenKind::kStartElement: {
        // With fields a, b, c and b found last, the search goes b, c, a, so a run of entries of
        // one list matches at the first step.
        const Field* f = FindField(record, XmlForm::kElem, token_.name.local, next);
        if (notes != nullptr) [[unlikely]] {
          notes->Name(f, NameForm::kElement, token_.name.local, StartTagAt());
        }
        if (f == nullptr) {
          if (Error err = Skip()) return err;
        } else if (Error err = DecodeField(*f, value)) {
          return err;
        }
        break;
      }
      case TokenKind::kCharData:
        if (chardata != nullptr) {
          if (content_at == kNowhere) {
            content_at = tokenizer_.OffsetOf(FirstNonBlank(token_.text.raw));
            tokenizer_.Pin(content_at);
          }
          // Gathered in a local string, as children decoded in between reuse text_. Pieces before,
          // between and after children are joined in order.
          AppendTextOf(token_.text, content);
        } else if (notes != nullptr) {
          NoteIgnoredText(element);
        }
        break;
      case TokenKind::kEndElement:
      case TokenKind::kEnd:
        Error err;
        if (chardata != nullptr) {
          if (notes != nullptr) NoteText(chardata->type, content, content_at);
          // Stored even when there was no text, so a record read again without text resets this
          // field: a string to empty, a number to zero. The local element is passed because
          // children have changed element_ since.
          err = SetValue(chardata->type, chardata->In(value), content, content_at, element);
        }
        if (notes != nullptr) notes->End();
        tokenizer_.Unpin(pin);
        return err;
    }
  }
}

Error XmlDecoder::DecodeField(const Field& field, void* record) {
  void* target = field.In(record);
  // A list gets a new entry, while any other field is decoded in place over what it already holds.
  if (field.type->kind == Kind::kList) return DecodeEntry(field, target);
  element_ = field.xml_name;
  return DecodeElement(field.type, target);
}

Error XmlDecoder::DecodeEntry(const Field& field, void* list) {
  element_ = field.xml_name;
  const ListOps& ops = *field.type->list;
  // Paid before the entry is appended, so the list does not grow once the budget is spent. If
  // decoding the entry then fails, the partly filled entry stays in the list.
  if (Error err =
          PayFromBudget([&](EntryBudget& budget) { return budget.TakeEntry(ops.elem_size); })) {
    return err;
  }
  return DecodeElement(ops.elem, ops.append(list));
}

}  // namespace qm::schema
