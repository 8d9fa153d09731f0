// The table of JSON keys in doc/json-keys.md is written from the field
// tables, so it cannot drift from what the reader accepts. After changing a
// table, rewrite it with
//   QMCFG_WRITE_DOCS=1 build/native/config_test --gtest_filter='JsonKeys.*'
// and review the change with git diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/config/config.h"
#include "lib/schema/schema.h"

namespace qm::config {
namespace {

using schema::Kind;
using schema::Type;
using schema::XmlForm;

// Lowers ASCII letters only, to match the anchor a Markdown renderer gives a heading: "##
// GUIConfiguration" is reached by "#guiconfiguration".
std::string Anchor(std::string_view name) {
  std::string a;
  for (char c : name) a.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return a;
}

// Lists recurse into their element type, so a list of strings gives "array of string". A record
// yields just a link to its own section, which keeps the text finite even for a record that
// contains itself.
std::string TypeText(const Type* t) {
  switch (t->kind) {
    case Kind::kString:
      return "string";
    case Kind::kInt:
      return "integer";
    case Kind::kFloat:
      return "number";
    case Kind::kBool:
      return "true or false";
    case Kind::kText:
      return "string (" + std::string(t->name) + ")";
    case Kind::kRecord:
      return "object ([" + std::string(t->name) + "](#" + Anchor(t->name) + "))";
    case Kind::kList:
      return "array of " + TypeText(t->list->elem);
    case Kind::kStringMap:
      return "object of strings";
    case Kind::kXmlName:
      return "name";
  }
  return "";
}

std::string XmlText(const schema::Field& f) {
  switch (f.xml_form) {
    case XmlForm::kAttr:
      return "attribute `" + std::string(f.xml_name) + "`";
    case XmlForm::kElem:
      // A list is written as one XML element per entry, hence the plural.
      return (f.type->kind == Kind::kList ? "elements `" : "element `") + std::string(f.xml_name) +
             "`";
    case XmlForm::kCharData:
      return "the element's text";
    // Neither form has a name to show, so the XML cell of the row stays empty.
    case XmlForm::kRoot:
    case XmlForm::kNone:
      return "";
  }
  return "";
}

// Every record reachable from the root, each once, in the order first met.
void Collect(const Type* t, std::vector<const Type*>& out, std::set<const Type*>& seen) {
  // A list has no section of its own; the walk goes straight to what it holds.
  if (t->kind == Kind::kList) return Collect(t->list->elem, out, seen);
  // The insert both tests and marks the record. Marking it before its fields are walked is what
  // ends the recursion when records refer back to each other.
  if (t->kind != Kind::kRecord || !seen.insert(t).second) return;
  out.push_back(t);
  for (const schema::Field& f : t->record->fields) {
    // Must skip the same fields as JsonKeysDoc does: a record reached only through a field without
    // a JSON key would otherwise get a section that no row links to.
    if (!f.json_key.empty()) Collect(f.type, out, seen);
  }
}

std::string JsonKeysDoc() {
  std::ostringstream doc;
  doc << "# JSON keys\n\n"
         "With `-json` the document is read as the same tree as the XML form: one\n"
         "JSON object whose keys are those of `Configuration` below; nested records\n"
         "are objects and lists are arrays. A key matches exactly or, failing that,\n"
         "without regard to case; keys not listed are ignored. `null` makes a list\n"
         "absent (loading with `-validate` then fills in its default) and leaves\n"
         "any other field as it was. The XML column names the same field in the\n"
         "XML form.\n\n"
         "This file is written from the field tables by "
         "`lib/config/json_keys_test.cc`.\n";
  std::vector<const Type*> records;
  std::set<const Type*> seen;
  Collect(schema::kTypeOf<Configuration>, records, seen);
  for (const Type* t : records) {
    doc << "\n## " << t->name << "\n\n| JSON key | value | XML |\n|---|---|---|\n";
    for (const schema::Field& f : t->record->fields) {
      if (f.json_key.empty()) continue;
      doc << "| `" << f.json_key << "` | " << TypeText(f.type) << " | " << XmlText(f) << " |\n";
    }
  }
  return doc.str();
}

TEST(JsonKeys, TheDocumentedTableIsTheFieldTables) {
  std::filesystem::path path = std::filesystem::path(QMCFG_SOURCE_DIR) / "doc" / "json-keys.md";
  std::string want = JsonKeysDoc();
  const char* write = std::getenv("QMCFG_WRITE_DOCS");
  // A variable that is set but empty counts as not set, so the file is left alone.
  if (write != nullptr && *write != '\0') {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before the file is read back below.
    std::ofstream(path, std::ios::binary) << want;
  }
  // A file that cannot be opened reads as empty text and so fails the comparison. Binary mode
  // keeps line ends as they are on disk.
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), want) << path << " differs from the field tables; see the top of "
                             << __FILE__ << " to rewrite it";
}

}  // namespace
}  // namespace qm::config
