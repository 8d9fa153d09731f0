#include "lib/schema/xml_encode.h"

#include <array>
#include <cstring>

#include "lib/text/strconv.h"
#include "lib/text/unicode.h"
#include "lib/text/xml_chars.h"

namespace qm::schema {

namespace {

// Replacement texts for the ASCII bytes that are escaped; every other byte
// below 0x20 is not an XML character and becomes U+FFFD.
constexpr std::array<std::string_view, 128> MakeEscapes() {
  std::array<std::string_view, 128> t{};
  for (size_t c = 0; c < 0x20; ++c) t[c] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['\t'] = "&#x9;";
  t['\n'] = "&#xA;";
  t['\r'] = "&#xD;";
  return t;
}
constexpr std::array<std::string_view, 128> kEscapes = MakeEscapes();

constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = c >= 0x80 || !kEscapes[c].empty();
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

}  // namespace

bool IsEmptyValue(const Type* type, const void* value) {
  switch (type->kind) {
    case Kind::kString:
      return static_cast<const std::string*>(value)->empty();
    case Kind::kInt:
      return *static_cast<const int64_t*>(value) == 0;
    case Kind::kFloat:
      return *static_cast<const double*>(value) == 0;
    case Kind::kBool:
      return !*static_cast<const bool*>(value);
    case Kind::kText:
      return type->text->is_zero(value);
    case Kind::kList:
      return type->list->size(value) == 0;
    case Kind::kStringMap:
      return static_cast<const StringMap*>(value)->entries.empty();
    case Kind::kRecord:
    case Kind::kXmlName:
      return false;
  }
  return false;
}

void XmlEncoder::RawSlow(std::string_view s) {
  Flush();
  if (s.size() > kBufferSize) {
    if (!error_) error_ = writer_.Write(s);
    return;
  }
  std::memcpy(buf_.data(), s.data(), s.size());
  used_ = s.size();
}

void XmlEncoder::Escaped(std::string_view s) {
  size_t run = 0;  // start of the pending run of bytes written as they are
  size_t i = 0;
  while (i < s.size()) {
    // The run's own loop keeps it to one table test per byte, whatever the
    // compiler makes of the decoding below.
    while (i < s.size() && !kSpecial[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      text::DecodedRune d = text::DecodeRune(s, i);
      bool ok = !(d.rune == text::kRuneError && d.size == 1) && text::xml::IsXmlChar(d.rune);
      if (ok) {
        i += d.size;
        continue;
      }
      Raw(s.substr(run, i - run));
      Raw("\xEF\xBF\xBD");
      i += d.size;
      run = i;
      continue;
    }
    Raw(s.substr(run, i - run));
    Raw(kEscapes[c]);
    ++i;
    run = i;
  }
  Raw(s.substr(run));
}

void XmlEncoder::NewLine() {
  // A line feed and the indentation of the usual levels in one piece; deeper
  // levels add the rest four spaces at a time.
  constexpr std::string_view kIndent =
      "\n                                                                ";
  constexpr size_t kLevels = (kIndent.size() - 1) / 4;
  const size_t direct = level_ < kLevels ? level_ : kLevels;
  Raw(kIndent.substr(0, 1 + 4 * direct));
  for (size_t i = direct; i < level_; ++i) Raw("    ");
}

void XmlEncoder::StartTag(std::string_view name) {
  if (first_) {
    first_ = false;
  } else {
    NewLine();
  }
  Raw("<");
  Raw(name);
}

void XmlEncoder::EndTag(std::string_view name, bool had_children) {
  if (had_children) NewLine();
  Raw("</");
  Raw(name);
  Raw(">");
}

void XmlEncoder::Scalar(const Type* type, const void* value) {
  switch (type->kind) {
    case Kind::kString:
      Escaped(*static_cast<const std::string*>(value));
      return;
    case Kind::kInt:
      scratch_.clear();
      text::AppendInt(scratch_, *static_cast<const int64_t*>(value));
      Raw(scratch_);
      return;
    case Kind::kFloat:
      scratch_.clear();
      text::AppendFloat(scratch_, *static_cast<const double*>(value));
      Raw(scratch_);
      return;
    case Kind::kBool:
      Raw(*static_cast<const bool*>(value) ? "true" : "false");
      return;
    case Kind::kText:
      scratch_.clear();
      type->text->marshal(value, scratch_);
      Escaped(scratch_);
      return;
    case Kind::kRecord:
    case Kind::kList:
    case Kind::kStringMap:
    case Kind::kXmlName:
      return;
  }
}

void XmlEncoder::EncodeElement(const Type* type, const void* value, std::string_view name) {
  if (type->xml != nullptr) {
    type->xml->marshal(*this, name, value);
    return;
  }
  if (type->kind == Kind::kRecord) {
    EncodeRecord(*type->record, value, name);
    return;
  }
  StartTag(name);
  Raw(">");
  Scalar(type, value);
  EndTag(name, false);
}

void XmlEncoder::EncodeRecord(const Record& record, const void* value, std::string_view name) {
  StartTag(name);
  for (const Field& f : record.fields) {
    if (f.xml_form != XmlForm::kAttr) continue;
    const void* v = f.In(value);
    if (f.omit_empty && IsEmptyValue(f.type, v)) continue;
    Raw(" ");
    Raw(f.xml_name);
    Raw("=\"");
    Scalar(f.type, v);
    Raw("\"");
  }
  Raw(">");

  bool children = false;
  ++level_;
  for (const Field& f : record.fields) {
    const void* v = f.In(value);
    if (f.xml_form == XmlForm::kCharData) {
      Scalar(f.type, v);
      continue;
    }
    if (f.xml_form != XmlForm::kElem) continue;
    if (f.omit_empty && IsEmptyValue(f.type, v)) continue;
    if (f.type->kind == Kind::kList) {
      const ListOps& ops = *f.type->list;
      size_t n = ops.size(v);
      for (size_t i = 0; i < n; ++i) EncodeElement(ops.elem, ops.at(v, i), f.xml_name);
      children = children || n > 0;
      continue;
    }
    EncodeElement(f.type, v, f.xml_name);
    children = true;
  }
  --level_;
  EndTag(name, children);
}

Error XmlEncoder::Flush() {
  if (used_ > 0 && !error_) error_ = writer_.Write(std::string_view(buf_.data(), used_));
  used_ = 0;
  return error_;
}

Error WriteXmlDocument(Writer& writer, const Type* type, const void* value) {
  std::string_view root = type->record->name;
  for (const Field& f : type->record->fields) {
    if (f.xml_form == XmlForm::kRoot) root = f.xml_name;
  }
  XmlEncoder encoder(writer);
  encoder.EncodeElement(type, value, root);
  if (Error err = encoder.Flush()) return err;
  return writer.Write("\n");
}

}  // namespace qm::schema
