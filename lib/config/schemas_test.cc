// The editor schemas in schemas/, an XML Schema and a JSON Schema of the
// document, are written from the field tables, as doc/json-keys.md is, so
// they cannot drift from what the readers accept. After changing a table,
// rewrite them with
//   QMCFG_WRITE_DOCS=1 build/native/config_test --gtest_filter='Schemas.*'
// and review the change with git diff. tests/schemas/run_schemas.py checks
// them with xmllint and jsonschema against the program's own documents.
//
// The readers skip a name they do not know, and read an enumeration text
// they do not know as its fallback value, without a word: a typo goes
// unnoticed. The schemas are there to notice it, so they are closed: only
// the names of the tables, and of an enumeration only its texts. Everything
// else the readers take, the schemas take too, so that no document that
// loads is rejected: every field is optional, XML children come in any order
// and may repeat, numbers and booleans in XML are patterns of exactly the
// texts the reader converts, JSON keys match in any case and every JSON
// value may be null.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/config/config.h"
#include "lib/schema/schema.h"
#include "lib/schema/xml_decode.h"
#include "lib/text/format.h"
#include "lib/text/json.h"
#include "lib/text/unicode.h"
#include "lib/text/xml_chars.h"

namespace qm::config {
namespace {

using schema::Field;
using schema::Kind;
using schema::Record;
using schema::Type;
using schema::XmlForm;

// ---- The texts of numbers and booleans that the XML reader converts
// (schema::SetFromText), as patterns.
//
// A pattern here reads the same as an XML Schema pattern and as a
// std::wregex (ECMAScript) matched whole on the characters of the text, so
// the tests below can hold it against the reader: it uses only literal
// characters, classes of characters and ranges, groups, |, ?, *, + and
// {m,n}, and the escapes \t \n \r \. \- \+. The XML Schema gives the
// characters beyond ASCII as character references.

// A class of characters, with runs of consecutive ones as ranges.
std::string ClassOf(const std::vector<char32_t>& chars) {
  std::string out = "[";
  auto one = [&](char32_t r) {
    switch (r) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (r < 0x80 &&
            std::string_view("\\^-[]").find(static_cast<char>(r)) != std::string_view::npos) {
          out += '\\';
        }
        text::AppendRune(out, r);
    }
  };
  for (size_t i = 0; i < chars.size();) {
    size_t j = i;
    while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
    if (j >= i + 2) {
      one(chars[i]);
      out += '-';
      one(chars[j]);
    } else {
      for (size_t k = i; k <= j; ++k) one(chars[k]);
    }
    i = j + 1;
  }
  return out + "]";
}

// One character that the reader trims off a number or boolean and that XML
// allows in a document.
const std::string& Blank() {
  static const std::string blank = [] {
    std::vector<char32_t> chars;
    for (char32_t r = 0; r <= 0x10FFFF; ++r) {
      if (text::IsSpace(r) && text::xml::IsXmlChar(r)) chars.push_back(r);
    }
    return ClassOf(chars);
  }();
  return blank;
}

// A value text that the reader trims: the body with blanks around it, or the
// empty text, which reads as zero. Blanks alone are not zero: they trim to
// the empty text, which no parser takes.
std::string Trimmed(const std::string& body) {
  const std::string& blank = Blank();
  return "(" + blank + "*(" + body + ")" + blank + "*)?";
}

// A word in any case of its ASCII letters.
std::string AnyCase(std::string_view word) {
  std::string out;
  for (char c : word) {
    char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    out += upper == c ? std::string(1, c) : std::string{'[', c, upper, ']'};
  }
  return out;
}

// Decimal digits, with any leading zeros, of a value at most limit: fewer
// digits than limit has, or as many and a first digit below limit's where
// the two part.
std::string AtMost(std::string_view limit) {
  std::string out = "0*([0-9]{1," + std::to_string(limit.size() - 1) + "}";
  for (size_t i = 0; i < limit.size(); ++i) {
    if (limit[i] == '0') continue;
    out += "|";
    out += limit.substr(0, i);
    out += limit[i] == '1' ? std::string("0") : "[0-" + std::string(1, limit[i] - 1) + "]";
    if (size_t rest = limit.size() - i - 1; rest > 0) out += "[0-9]{" + std::to_string(rest) + "}";
  }
  out += "|";
  out += limit;
  return out + ")";
}

// text::ParseInt: a sign, then decimal digits of a value that fits in 64 bits.
std::string IntPattern() {
  const auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return Trimmed("\\+?" + AtMost(std::to_string(max)) + "|-" + AtMost(std::to_string(max + 1)));
}

// text::ParseFloat: a sign, then decimal digits with an optional point and
// exponent, a hexadecimal form with its binary exponent ("_" may stand
// between two digits and after the "0x"), or infinity; or NaN, without a
// sign. Its range is not checked: a decimal exponent too large for a double
// fails to load although it matches.
std::string FloatPattern() {
  const std::string h = "[0-9a-fA-F]";
  const std::string decimal = "([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+\\-]?[0-9]+)?";
  const std::string hexadecimal = "0[xX]((_?" + h + ")+(\\.(" + h + "(_?" + h + ")*)?)?|\\." + h +
                                  "(_?" + h + ")*)[pP][+\\-]?[0-9](_?[0-9])*";
  const std::string infinity = AnyCase("inf") + "(" + AnyCase("inity") + ")?";
  return Trimmed("[+\\-]?(" + decimal + "|" + hexadecimal + "|" + infinity + ")|" + AnyCase("nan"));
}

// text::ParseBool.
constexpr std::string_view kBoolTexts[] = {"1", "t", "T", "TRUE",  "true",  "True",
                                           "0", "f", "F", "FALSE", "false", "False"};

std::string BoolPattern() {
  std::string words;
  for (std::string_view w : kBoolTexts) words.append(words.empty() ? "" : "|").append(w);
  return Trimmed(words);
}

// The pattern of a number or boolean type; empty for the others.
std::string LexicalPattern(Kind kind) {
  switch (kind) {
    case Kind::kInt:
      return IntPattern();
    case Kind::kFloat:
      return FloatPattern();
    case Kind::kBool:
      return BoolPattern();
    default:
      return {};
  }
}

// What the reader makes of such a value's text, in words.
std::string LexicalWords(Kind kind) {
  switch (kind) {
    case Kind::kInt:
      return "A decimal integer of 64 bits with an optional sign.";
    case Kind::kFloat:
      return "A decimal number (digits, point, exponent), a hexadecimal one with a binary exponent "
             "(0x1.8p3), inf, infinity or nan in any case.";
    case Kind::kBool: {
      std::string out = "One of";
      for (std::string_view w : kBoolTexts) out.append(" ").append(w);
      return out + ".";
    }
    default:
      return {};
  }
}

// ---- The tables as the schemas see them.

std::span<const std::string_view> NamesOf(const Type* t) {
  return t->text != nullptr ? t->text->names : std::span<const std::string_view>{};
}
std::span<const std::string_view> AliasesOf(const Type* t) {
  return t->text != nullptr ? t->text->aliases : std::span<const std::string_view>{};
}
bool IsEnumeration(const Type* t) {
  return t->kind == Kind::kText && !NamesOf(t).empty();
}

// How the reader matches an enumeration's texts, in words.
std::string MatchingText(const Type* t) {
  std::string out = "matched byte for byte (no trimming, no case folding)";
  if (t->text != nullptr && !t->text->fallback.empty()) {
    out += "; any other text reads as \"" + std::string(t->text->fallback) + "\", without a word";
  }
  return out;
}

// The record whose table the XML reader reads an element of type t by: its
// own, or the one that its XML hooks name.
const Type* XmlRecordOf(const Type* t) {
  if (t->xml == nullptr) return t;
  if (t->xml->element == nullptr) {
    ADD_FAILURE() << t->name << " reads its element with code that follows no table";
    return t;
  }
  return t->xml->element;
}

bool InXml(const Field& f) {
  return f.xml_form == XmlForm::kAttr || f.xml_form == XmlForm::kElem ||
         f.xml_form == XmlForm::kCharData;
}
bool InJson(const Field& f) {
  return !f.json_key.empty();
}

const Type* Unlisted(const Type* t) {
  return t->kind == Kind::kList ? t->list->elem : t;
}

// The records and the text types that one form of the document reaches from
// the root, each once, in the order first met, under the names the schema
// gives them (names must be distinct: types and records share one space).
struct Reached {
  std::vector<const Type*> records;
  std::vector<const Type*> texts;
  std::set<Kind> scalars;
  // The record whose XML hooks read a record's element (or an element in
  // it) by its table, by the table's type.
  std::map<const Type*, const Type*> owner;
  std::map<std::string_view, const Type*> by_name;

  void Name(const Type* t) {
    auto [it, added] = by_name.emplace(t->name, t);
    if (!added && it->second != t) ADD_FAILURE() << "two types are named " << t->name;
  }
};

void Reach(const Type* t, bool xml, Reached& out, const Type* owner = nullptr) {
  t = Unlisted(t);
  switch (t->kind) {
    case Kind::kInt:
    case Kind::kFloat:
    case Kind::kBool:
      out.scalars.insert(t->kind);
      out.Name(t);
      return;
    case Kind::kText:
      // Other text types are plain text to the schemas: their own code
      // checks them.
      if (IsEnumeration(t) && std::find(out.texts.begin(), out.texts.end(), t) == out.texts.end()) {
        out.texts.push_back(t);
        out.Name(t);
      }
      return;
    case Kind::kRecord:
      break;
    default:
      return;
  }
  const Type* r = xml ? XmlRecordOf(t) : t;
  if (r != t) owner = t;
  if (owner != nullptr) out.owner[r] = owner;
  if (std::find(out.records.begin(), out.records.end(), r) != out.records.end()) return;
  out.records.push_back(r);
  out.Name(r);
  for (const Field& f : r->record->fields) {
    if (xml ? InXml(f) : InJson(f)) Reach(f.type, xml, out, owner);
  }
}

Reached ReachedFromRoot(bool xml) {
  Reached out;
  Reach(schema::kTypeOf<Configuration>, xml, out);
  return out;
}

std::string_view RootElementName() {
  for (const Field& f : schema::kTypeOf<Configuration>->record->fields) {
    if (f.xml_form == XmlForm::kRoot) return f.xml_name;
  }
  ADD_FAILURE() << "the root record names no element";
  return {};
}

// ---- Descriptions of fields, for both schemas.

std::string Capitalized(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string Listed(std::span<const std::string_view> texts) {
  std::string out;
  for (std::string_view t : texts) out.append(out.empty() ? "" : ", ").append(t);
  return out;
}

std::string ValueText(const Type* t) {
  switch (t->kind) {
    case Kind::kString:
      return "text";
    case Kind::kInt:
      return "integer (" + std::string(t->name) + ")";
    case Kind::kFloat:
      return "number (" + std::string(t->name) + ")";
    case Kind::kBool:
      return "boolean";
    case Kind::kText:
      if (IsEnumeration(t)) {
        std::string out = std::string(t->name) + ": " + Listed(NamesOf(t));
        if (!AliasesOf(t).empty())
          out += " (older spellings, also read: " + Listed(AliasesOf(t)) + ")";
        return out;
      }
      // "text" is the name of a text type that gives itself none.
      return t->name == "text" ? "text, checked by the reader"
                               : "text, checked by the reader as a " + std::string(t->name);
    case Kind::kRecord:
      return std::string(t->name);
    case Kind::kList:
      return "list of " + ValueText(t->list->elem);
    case Kind::kStringMap:
      return "table of texts by key";
    case Kind::kXmlName:
      return "name";
  }
  return {};
}

// Its default, and whether it is a field of older revisions (the tables
// name those members Deprecated...), which only their migration reads.
std::string DefaultText(const Field& f) {
  std::string out;
  if (!f.default_text.empty()) {
    out = "; default " + Quoted(f.default_text);
    if (f.type->kind == Kind::kList) out += ", split at commas";
  }
  if (f.name.starts_with("Deprecated")) out += "; of older revisions, read to migrate them";
  return out;
}

// In the XML schema: the value, its default, and its JSON key. The fields
// of a record read through XML hooks (owner) have the owner's keys in JSON.
std::string XmlFieldText(const Field& f, const Type* owner = nullptr) {
  std::string out = f.xml_form == XmlForm::kElem && f.type->kind == Kind::kList
                        ? "one entry of a " + ValueText(f.type)
                        : ValueText(f.type);
  out += DefaultText(f);
  if (InJson(f)) {
    out += "; JSON key " + Quoted(f.json_key);
  } else if (owner != nullptr) {
    out += "; in JSON, held by the keys of " + std::string(owner->name);
  } else {
    out += "; not in the JSON form";
  }
  return out + ".";
}

// In the JSON schema: the value, its default, and its XML name.
std::string JsonFieldText(const Type* record, const Field& f) {
  std::string out = ValueText(f.type) + DefaultText(f) + "; ";
  switch (f.xml_form) {
    case XmlForm::kAttr:
      out += "XML attribute " + Quoted(f.xml_name);
      break;
    case XmlForm::kElem:
      out += f.type->kind == Kind::kList ? "XML elements " + Quoted(f.xml_name) + ", one per entry"
                                         : "XML element " + Quoted(f.xml_name);
      break;
    case XmlForm::kCharData:
      out += "in XML the element's text";
      break;
    case XmlForm::kRoot:
    case XmlForm::kNone:
      out += record->xml != nullptr ? "in XML read and written by the record's own code"
                                    : "not in the XML form";
      break;
  }
  return out + ".";
}

std::string Header() {
  return "Quillmesh configuration document, revision " + std::to_string(kCurrentVersion) +
         ", as qmcfg reads it. Every field is optional. Unknown names, and enumeration texts "
         "that are not listed, are rejected: the reader would skip them, or read the "
         "enumeration's fallback value, without a word.";
}

// ---- The XML Schema.

// Text for XML: markup characters as entities, and every character beyond
// ASCII (patterns hold blanks that would not show) as a reference.
std::string XmlEscaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    text::DecodedRune d = text::DecodeRune(s, i);
    i += d.size;
    switch (d.rune) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (d.rune < 0x80) {
          out += static_cast<char>(d.rune);
        } else {
          std::ostringstream ref;
          ref << "&#x" << std::uppercase << std::hex << static_cast<uint32_t>(d.rune) << ";";
          out += ref.str();
        }
    }
  }
  return out;
}

class XsdWriter {
 public:
  std::string Write() {
    Reached reached = ReachedFromRoot(true);
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- Generated from the field tables of qmcfg by lib/config/schemas_test.cc;\n"
            "     do not edit: the test rewrites it when QMCFG_WRITE_DOCS=1 is set. -->\n"
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
    Documentation(1, Header() +
                         " In XML, children may come in any order and repeat (a value given "
                         "twice: the last wins; a record given twice: its fields merge; a list: "
                         "one entry per element). The reader matches names without their "
                         "namespace prefix; this schema has no target namespace and knows them "
                         "unprefixed.");
    Line(1, "<xs:element name=\"" + XmlEscaped(RootElementName()) + "\" type=\"" +
                XmlEscaped(schema::kTypeOf<Configuration>->name) + "\"/>");
    for (const Type* r : reached.records) RecordType(r, reached);
    for (Kind k : {Kind::kInt, Kind::kFloat, Kind::kBool}) {
      if (reached.scalars.contains(k)) ScalarType(k);
    }
    for (const Type* t : reached.texts) TextType(t);
    out_ << "</xs:schema>\n";
    return out_.str();
  }

 private:
  void Line(int depth, const std::string& text) {
    out_ << std::string(static_cast<size_t>(depth) * 2, ' ') << text << "\n";
  }

  void Documentation(int depth, const std::string& text) {
    Line(depth, "<xs:annotation>");
    Line(depth + 1, "<xs:documentation>" + XmlEscaped(Capitalized(text)) + "</xs:documentation>");
    Line(depth, "</xs:annotation>");
  }

  static std::string TypeName(const Type* t) {
    t = Unlisted(t);
    switch (t->kind) {
      case Kind::kString:
      case Kind::kStringMap:  // its text, which the reader drops
        return "xs:string";
      case Kind::kText:
        return IsEnumeration(t) ? std::string(t->name) : "xs:string";
      case Kind::kRecord:
        return std::string(XmlRecordOf(t)->name);
      default:
        return std::string(t->name);
    }
  }

  // A field as an element or attribute declaration.
  void Declaration(int depth, std::string_view what, const Field& f, const Type* owner) {
    Line(depth, "<xs:" + std::string(what) + " name=\"" + XmlEscaped(f.xml_name) + "\" type=\"" +
                    XmlEscaped(TypeName(f.type)) + "\">");
    Documentation(depth + 1, XmlFieldText(f, owner));
    Line(depth, "</xs:" + std::string(what) + ">");
  }

  // Names must be distinct within a record: the reader takes the first field
  // of a name, and a schema cannot give one name two types.
  static void CheckDistinct(const Type* r) {
    std::set<std::pair<XmlForm, std::string_view>> seen;
    for (const Field& f : r->record->fields) {
      if ((f.xml_form == XmlForm::kAttr || f.xml_form == XmlForm::kElem) &&
          !seen.emplace(f.xml_form, f.xml_name).second) {
        ADD_FAILURE() << r->name << " has two fields named " << f.xml_name;
      }
    }
  }

  void RecordType(const Type* r, const Reached& reached) {
    CheckDistinct(r);
    const Record& record = *r->record;
    std::vector<const Field*> elements, attributes;
    for (const Field& f : record.fields) {
      if (f.xml_form == XmlForm::kElem) elements.push_back(&f);
      if (f.xml_form == XmlForm::kAttr) attributes.push_back(&f);
    }
    const Field* text = record.chardata;
    // With both text and children the text cannot have a type of its own.
    const bool mixed = text != nullptr && !elements.empty();
    Line(1, "<xs:complexType name=\"" + XmlEscaped(r->name) + "\"" +
                (mixed ? " mixed=\"true\"" : "") + ">");
    std::string doc = std::string(r->name) + ".";
    const Type* owner = nullptr;
    if (auto it = reached.owner.find(r); it != reached.owner.end()) {
      owner = it->second;
      doc = "Read by the XML code of " + std::string(owner->name) + ", which follows this table.";
    }
    if (text != nullptr) doc += " The element's text: " + XmlFieldText(*text, owner);
    Documentation(2, doc);
    int depth = 2;
    if (text != nullptr && !mixed) {
      Line(2, "<xs:simpleContent>");
      Line(3, "<xs:extension base=\"" + XmlEscaped(TypeName(text->type)) + "\">");
      depth = 4;
    }
    if (!elements.empty()) {
      Line(2, "<xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">");
      for (const Field* f : elements) Declaration(3, "element", *f, owner);
      Line(2, "</xs:choice>");
    }
    for (const Field* f : attributes) Declaration(depth, "attribute", *f, owner);
    if (depth == 4) {
      Line(3, "</xs:extension>");
      Line(2, "</xs:simpleContent>");
    }
    Line(1, "</xs:complexType>");
  }

  void ScalarType(Kind kind) {
    const Type* t = kind == Kind::kInt     ? schema::kTypeOf<int64_t>
                    : kind == Kind::kFloat ? schema::kTypeOf<double>
                                           : schema::kTypeOf<bool>;
    Line(1, "<xs:simpleType name=\"" + XmlEscaped(t->name) + "\">");
    Documentation(2, LexicalWords(kind) +
                         " White space around it is trimmed, Unicode spaces too; the empty text "
                         "is " +
                         (kind == Kind::kBool ? "false." : "zero."));
    Line(2, "<xs:restriction base=\"xs:string\">");
    Line(3, "<xs:pattern value=\"" + XmlEscaped(LexicalPattern(kind)) + "\"/>");
    Line(2, "</xs:restriction>");
    Line(1, "</xs:simpleType>");
  }

  void TextType(const Type* t) {
    Line(1, "<xs:simpleType name=\"" + XmlEscaped(t->name) + "\">");
    Documentation(2, std::string(t->name) + ": its texts, " + MatchingText(t) + ".");
    Line(2, "<xs:restriction base=\"xs:string\">");
    for (std::string_view name : NamesOf(t)) {
      Line(3, "<xs:enumeration value=\"" + XmlEscaped(name) + "\"/>");
    }
    for (std::string_view alias : AliasesOf(t)) {
      Line(3, "<xs:enumeration value=\"" + XmlEscaped(alias) + "\">");
      Documentation(4, "An older spelling, still read.");
      Line(3, "</xs:enumeration>");
    }
    Line(2, "</xs:restriction>");
    Line(1, "</xs:simpleType>");
  }

  std::ostringstream out_;
};

// ---- The JSON Schema.

// A JSON value to write: a scalar already in JSON form, an object or an
// array. Arrays, which hold only scalars here, are written on one line.
struct Json {
  enum Form { kScalar, kObject, kArray } form = kScalar;
  std::string scalar;
  // An object's members, as keys and values beside each other (a pair would
  // need Json complete here).
  std::vector<std::string> keys;
  std::vector<Json> values;
  std::vector<Json> items;

  Json& Add(std::string key, Json value) {
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
    return *this;
  }
};

// A JSON string, with every character beyond ASCII as an escape.
std::string JsonQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    text::DecodedRune d = text::DecodeRune(s, i);
    i += d.size;
    auto escape = [&](uint32_t u) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    };
    if (d.rune == '"' || d.rune == '\\') {
      out += '\\';
      out += static_cast<char>(d.rune);
    } else if (d.rune >= 0x20 && d.rune < 0x80) {
      out += static_cast<char>(d.rune);
    } else if (d.rune < 0x10000) {
      escape(static_cast<uint32_t>(d.rune));
    } else {
      const uint32_t v = static_cast<uint32_t>(d.rune) - 0x10000;
      escape(0xD800 + (v >> 10));
      escape(0xDC00 + (v & 0x3FF));
    }
  }
  return out + "\"";
}

Json String(std::string_view s) {
  Json j;
  j.scalar = JsonQuoted(s);
  return j;
}
Json Raw(std::string s) {
  Json j;
  j.scalar = std::move(s);
  return j;
}
Json Object() {
  Json j;
  j.form = Json::kObject;
  return j;
}
Json Array(std::vector<Json> items) {
  Json j;
  j.form = Json::kArray;
  j.items = std::move(items);
  return j;
}

void WriteJson(const Json& j, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  switch (j.form) {
    case Json::kScalar:
      out += j.scalar;
      return;
    case Json::kArray: {
      out += "[";
      for (size_t i = 0; i < j.items.size(); ++i) {
        out += i == 0 ? "" : ", ";
        WriteJson(j.items[i], depth + 1, out);
      }
      out += "]";
      return;
    }
    case Json::kObject:
      if (j.keys.empty()) {
        out += "{}";
        return;
      }
      out += "{";
      for (size_t i = 0; i < j.keys.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += indent + JsonQuoted(j.keys[i]) + ": ";
        WriteJson(j.values[i], depth + 1, out);
      }
      out += "\n" + std::string(static_cast<size_t>(depth) * 2, ' ') + "}";
      return;
  }
}

Json Nullable(std::string_view type) {
  return Object().Add("type", Array({String(type), String("null")}));
}

std::string Ref(const Type* t) {
  return "#/$defs/" + std::string(t->name);
}

// The schema of a value of type t; null is taken everywhere, as the reader
// takes it (it makes a list or table absent and leaves any other value as it
// was).
Json ValueSchema(const Type* t) {
  switch (t->kind) {
    case Kind::kString:
      return Nullable("string");
    case Kind::kInt:
      return Nullable("integer")
          .Add("minimum", Raw(std::to_string(std::numeric_limits<int64_t>::min())))
          .Add("maximum", Raw(std::to_string(std::numeric_limits<int64_t>::max())));
    case Kind::kFloat:
      return Nullable("number");
    case Kind::kBool:
      return Nullable("boolean");
    case Kind::kText:
      return IsEnumeration(t) ? Object().Add("$ref", String(Ref(t))) : Nullable("string");
    case Kind::kRecord:
      return Object().Add("$ref", String(Ref(t)));
    case Kind::kList:
      return Nullable("array").Add("items", ValueSchema(t->list->elem));
    case Kind::kStringMap:
      return Nullable("object").Add("additionalProperties", Nullable("string"));
    case Kind::kXmlName:
      return Object();  // skipped, whatever it is
  }
  return Object();
}

// The characters that the JSON reader takes for c in a key (text::EqualFold:
// the same character, or one of the same simple case folding), in order.
std::vector<char32_t> FoldsLike(char32_t c) {
  // The characters that fold to another one, by what they fold to: found
  // once, from every character.
  static const std::map<char32_t, std::vector<char32_t>> folded = [] {
    std::map<char32_t, std::vector<char32_t>> out;
    for (char32_t r = 0; r <= 0x10FFFF; ++r) {
      if ((r < 0xD800 || r > 0xDFFF) && text::SimpleFold(r) != r)
        out[text::SimpleFold(r)].push_back(r);
    }
    return out;
  }();
  const char32_t fold = text::SimpleFold(c);
  std::vector<char32_t> out = {c, fold};
  if (auto it = folded.find(fold); it != folded.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string Literal(char32_t r) {
  std::string out;
  if (r < 0x80 &&
      std::string_view("\\^$.|?*+()[]{}/-").find(static_cast<char>(r)) != std::string_view::npos) {
    out += '\\';
  }
  text::AppendRune(out, r);
  return out;
}

// A pattern of the keys other than key itself that the JSON reader matches
// to key: the key with a class for each character that others fold alike
// to. The key itself is left to the schema's properties, so that its value
// is checked once, not twice (with its errors twice).
std::string KeyPattern(std::string_view key) {
  std::string exact, folded;
  for (size_t i = 0; i < key.size();) {
    text::DecodedRune d = text::DecodeRune(key, i);
    i += d.size;
    std::vector<char32_t> like = FoldsLike(d.rune);
    exact += Literal(d.rune);
    folded += like.size() > 1 ? ClassOf(like) : Literal(d.rune);
  }
  return "^(?!" + exact + "$)" + folded + "$";
}

class JsonSchemaWriter {
 public:
  std::string Write() {
    Reached reached = ReachedFromRoot(false);
    Json defs = Object();
    for (const Type* r : reached.records) defs.Add(std::string(r->name), RecordSchema(r));
    for (const Type* t : reached.texts) defs.Add(std::string(t->name), TextSchema(t));
    Json root = Object()
                    .Add("$schema", String("https://json-schema.org/draft/2020-12/schema"))
                    .Add("$comment", String("Generated from the field tables of qmcfg by "
                                            "lib/config/schemas_test.cc; do not edit: the test "
                                            "rewrites it when QMCFG_WRITE_DOCS=1 is set."))
                    .Add("title", String("Quillmesh configuration, revision " +
                                         std::to_string(kCurrentVersion)))
                    .Add("description",
                         String(Header() + " A key matches exactly or, failing that, without "
                                           "regard to case; null leaves a field as it was "
                                           "(a list: absent)."))
                    .Add("type", String("object"))
                    .Add("$ref", String(Ref(schema::kTypeOf<Configuration>)))
                    .Add("$defs", std::move(defs));
    std::string out;
    WriteJson(root, 0, out);
    return out + "\n";
  }

  // The key patterns written, with the key each stands for, for the test.
  const std::vector<std::pair<std::string, std::string>>& key_patterns() const {
    return key_patterns_;
  }

 private:
  Json RecordSchema(const Type* r) {
    Json properties = Object();
    Json patterns = Object();
    std::vector<std::string_view> keys;
    for (const Field& f : r->record->fields) {
      if (!InJson(f)) continue;
      // Keys that fold alike would reach two fields' schemas at once.
      for (std::string_view other : keys) {
        if (text::EqualFold(other, f.json_key)) {
          ADD_FAILURE() << r->name << ": JSON keys " << other << " and " << f.json_key
                        << " differ only in case";
        }
      }
      keys.push_back(f.json_key);
      Json value = ValueSchema(f.type);
      Json described = Object().Add("description", String(Capitalized(JsonFieldText(r, f))));
      for (size_t i = 0; i < value.keys.size(); ++i) described.Add(value.keys[i], value.values[i]);
      properties.Add(std::string(f.json_key), std::move(described));
      std::string pattern = KeyPattern(f.json_key);
      key_patterns_.emplace_back(pattern, f.json_key);
      patterns.Add(pattern, std::move(value));
    }
    return Object()
        .Add("description", String(r->name))
        .Add("type", Array({String("object"), String("null")}))
        .Add("properties", std::move(properties))
        .Add("patternProperties", std::move(patterns))
        .Add("additionalProperties", Raw("false"));
  }

  static Json TextSchema(const Type* t) {
    std::vector<Json> texts;
    std::set<std::string_view> seen;
    for (auto list : {NamesOf(t), AliasesOf(t)}) {
      for (std::string_view s : list) {
        if (seen.insert(s).second) texts.push_back(String(s));
      }
    }
    texts.push_back(Raw("null"));
    return Object()
        .Add("description", String(ValueText(t) + "; " + MatchingText(t) + "."))
        .Add("enum", Array(std::move(texts)));
  }

  std::vector<std::pair<std::string, std::string>> key_patterns_;
};

// ---- Tests.

std::string Quote(std::string_view s) {
  std::string out;
  text::AppendQuoted(out, s);
  return out;
}

// A text as code points, for std::wregex (whose wchar_t holds every
// character of the patterns, also where it has 16 bits).
std::wstring Wide(std::string_view s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    text::DecodedRune d = text::DecodeRune(s, i);
    i += d.size;
    EXPECT_TRUE(sizeof(wchar_t) >= 4 || d.rune < 0x10000) << "a character beyond 16 bits";
    out += static_cast<wchar_t>(d.rune);
  }
  return out;
}

void ExpectCommitted(const std::filesystem::path& relative, const std::string& want) {
  std::filesystem::path path = std::filesystem::path(QMCFG_SOURCE_DIR) / relative;
  const char* write = std::getenv("QMCFG_WRITE_DOCS");
  if (write != nullptr && *write != '\0') {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << want;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), want) << path << " differs from the field tables; see the top of "
                             << __FILE__ << " to rewrite it";
}

TEST(Schemas, TheCommittedSchemasAreTheFieldTables) {
  ExpectCommitted("schemas/qmcfg.xsd", XsdWriter().Write());
  std::string json = JsonSchemaWriter().Write();
  EXPECT_FALSE(text::json::Validate(json)) << "the JSON schema is not JSON";
  ExpectCommitted("schemas/qmcfg.schema.json", json);
}

// The number and boolean patterns against the reader's own conversion, on
// every text of a few characters from an alphabet of the characters that
// matter, and on the texts at the edges. Only a float out of range matches
// and fails (see FloatPattern).
TEST(Schemas, NumberAndBooleanPatternsTakeExactlyWhatTheReaderConverts) {
  auto around = [](std::initializer_list<std::string> cores) {
    std::vector<std::string> out;
    for (const std::string& c : cores) {
      for (const char* pad : {"", " ", "\t\n", "\u00a0", "\u3000"}) {
        out.push_back(c + pad);
        out.push_back(pad + c);
        out.push_back(pad + c + pad);
      }
    }
    return out;
  };
  // Every 19-digit text that differs from a limit in one digit, and the limits' neighbours.
  auto near_limits = [] {
    std::vector<std::string> out;
    for (std::string limit : {"9223372036854775807", "9223372036854775808"}) {
      for (size_t i = 0; i < limit.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
          std::string s = limit;
          s[i] = d;
          out.push_back(s);
          out.push_back("-" + s);
          out.push_back("+00" + s);
        }
      }
    }
    for (const char* s :
         {"9223372036854775806", "9223372036854775809", "-9223372036854775809",
          "18446744073709551616", "99999999999999999999", "1000000000000000000",
          "10000000000000000000", "-10000000000000000000", "0000000000000000000000042"}) {
      out.push_back(s);
    }
    return out;
  };
  struct Case {
    const Type* type;
    std::vector<std::string> alphabet;
    size_t length;  // texts of up to this many letters of the alphabet
    std::vector<std::string> more;
  };
  std::vector<std::string> bools;
  for (std::string word : {"true", "false"}) {
    for (unsigned mask = 0; mask < (1u << word.size()); ++mask) {
      std::string s = word;
      for (size_t i = 0; i < s.size(); ++i) {
        if ((mask >> i & 1) != 0) s[i] = static_cast<char>(s[i] - 'a' + 'A');
      }
      bools.push_back(s);
    }
  }
  for (std::string s : around({"true", "False", "1", "0", "T", "f"})) bools.push_back(s);
  const std::vector<Case> cases = {
      {schema::kTypeOf<int64_t>,
       {"0", "1", "9", "+", "-", " ", "\t", "\u00a0", "a"},
       4,
       [&] {
         std::vector<std::string> v = near_limits();
         for (std::string s :
              around({"-9223372036854775808", "+9223372036854775807", "007", "-0"})) {
           v.push_back(s);
         }
         return v;
       }()},
      {schema::kTypeOf<double>,
       {"0", "1", ".", "e", "+", "-", "0x", "p", "_", "a", " ", "\u2003", "i", "n"},
       3,
       [&] {
         std::vector<std::string> v = around({"1.5e-3", "-.5", "5.", "+Inf", "-inf", "INFINITY",
                                              "NaN", "0x1.8p3", "0x_1p-2", "-0X.8P+1", "0x1p1_0"});
         for (const char* s : {"nan",       "+nan",
                               "-NaN",      "infin",
                               "infinityy", "0x1p",
                               "0x1",       "0x1__2p0",
                               "0x1_p0",    "0x1._8p0",
                               "0x1.8_p0",  "0x1p_1",
                               "0x1p1_",    "0xp1",
                               "0x.p1",     "0x_.8p1",
                               "0x1.p0",    "0x.8p0",
                               "0x.8_8p1",  "0x.8__8p1",
                               "0x._8p1",   "0x_a_b.c_dP-1_2",
                               "1e400",     "-1e400",
                               "1e-400",    "0x1p5000",
                               "1e",        "1e+",
                               ".",         "..5",
                               "1.2.3",     "1,5",
                               "1_000",     "\u0661",
                               "0e0",       "00.00e00"}) {
           v.push_back(s);
         }
         return v;
       }()},
      {schema::kTypeOf<bool>,
       {"t", "T", "r", "u", "e", "E", "f", "F", "1", "0", "2", " ", "\u0085"},
       2,
       bools},
  };
  for (const Case& c : cases) {
    const std::string pattern = LexicalPattern(c.type->kind);
    const std::wregex re(Wide(pattern));
    std::vector<std::string> texts = c.more;
    std::vector<std::string> layer = {""};
    for (size_t n = 0; n <= c.length; ++n) {
      texts.insert(texts.end(), layer.begin(), layer.end());
      std::vector<std::string> next;
      for (const std::string& s : layer) {
        for (const std::string& a : c.alphabet) next.push_back(s + a);
      }
      layer = std::move(next);
    }
    for (const std::string& s : texts) {
      int64_t i = 0;
      double d = 0;
      bool b = false;
      void* value = c.type->kind == Kind::kInt     ? static_cast<void*>(&i)
                    : c.type->kind == Kind::kFloat ? static_cast<void*>(&d)
                                                   : static_cast<void*>(&b);
      Error err = schema::SetFromText(c.type, value, s);
      const bool loads = !err;
      const bool out_of_range = err && err.message().ends_with("value out of range");
      const bool matches = std::regex_match(Wide(s), re);
      if (c.type->kind == Kind::kFloat && out_of_range) {
        EXPECT_TRUE(matches) << c.type->name << " text " << Quote(s);
      } else {
        EXPECT_EQ(matches, loads) << c.type->name << " text " << Quote(s) << ": "
                                  << (loads ? "loads" : err.message());
      }
    }
  }
}

// Each key pattern of the JSON schema takes exactly the keys other than its
// own that the JSON reader matches to its field: the key in any other case,
// with the characters beyond ASCII that fold alike, and no other field's
// key.
TEST(Schemas, KeyPatternsTakeTheKeysTheReaderMatches) {
  JsonSchemaWriter writer;
  writer.Write();
  ASSERT_FALSE(writer.key_patterns().empty());
  std::vector<std::string> keys;
  for (const auto& [pattern, key] : writer.key_patterns()) keys.push_back(key);
  for (const auto& [pattern, key] : writer.key_patterns()) {
    const std::wregex re(Wide(pattern));
    std::vector<std::string> candidates = keys;
    candidates.push_back(text::ToUpper(key));
    std::string lower, swapped, kelvin;
    for (char c : key) {
      const bool upper = c >= 'A' && c <= 'Z';
      const bool low = c >= 'a' && c <= 'z';
      lower += upper ? static_cast<char>(c - 'A' + 'a') : c;
      swapped += upper ? static_cast<char>(c - 'A' + 'a')
                 : low ? static_cast<char>(c - 'a' + 'A')
                       : c;
      // KELVIN SIGN and LONG S fold to k and s.
      kelvin += c == 'k' || c == 'K'   ? "\u212a"
                : c == 's' || c == 'S' ? "\u017f"
                                       : std::string(1, c);
    }
    for (std::string s : {lower, swapped, kelvin, key + "x", key.substr(1), "x" + key, " " + key}) {
      candidates.push_back(s);
    }
    for (const std::string& s : candidates) {
      EXPECT_EQ(std::regex_match(Wide(s), re), s != key && text::EqualFold(key, s))
          << "pattern " << pattern << ", key " << Quote(s);
    }
  }
}

}  // namespace
}  // namespace qm::config
