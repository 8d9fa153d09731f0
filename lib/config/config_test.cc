#include "lib/config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/text/strconv.h"
#include "tests/support/json_form.h"
#include "tests/support/piece_source.h"

namespace qm::config {
namespace {

using testsupport::PrintXML;

std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every XML document kept with the golden cases and the samples that loads.
std::vector<std::filesystem::path> XmlDocuments() {
  std::vector<std::filesystem::path> docs;
  std::filesystem::path root(QMCFG_SOURCE_DIR);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "tests" / "golden")) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file() && (e.path().extension() == ".xml" || name == "stdin")) {
      docs.push_back(e.path());
    }
  }
  docs.push_back(root / "samples" / "config.xml");
  return docs;
}

TEST(Document, PrintingIsIdempotent) {
  int checked = 0;
  for (const auto& path : XmlDocuments()) {
    Configuration first;
    if (DecodeXML(ReadWhole(path), first)) continue;  // error cases are not documents
    std::string printed = PrintXML(first);
    Configuration second;
    ASSERT_FALSE(DecodeXML(printed, second)) << path;
    EXPECT_EQ(PrintXML(second), printed) << path;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Document, JsonAndXmlFormsPrintTheSame) {
  for (const auto& path : XmlDocuments()) {
    Configuration from_xml;
    if (DecodeXML(ReadWhole(path), from_xml)) continue;
    // The deprecated fields exist only in XML: leave them out of the comparison.
    testsupport::ClearXmlOnlyFields(from_xml);
    std::string json;
    ASSERT_TRUE(testsupport::AppendJsonForm(schema::kTypeOf<Configuration>, &from_xml, json))
        << path;
    Configuration from_json;
    ASSERT_FALSE(DecodeJSON(json, from_json)) << path << "\n" << json;
    EXPECT_EQ(PrintXML(from_json), PrintXML(from_xml)) << path;
  }
}

// The XML reader finds a field by form and name starting anywhere in the
// table, which is right only when no two fields of a record share both.
TEST(Document, XmlNamesAreUniqueInEveryRecord) {
  std::vector<const schema::Type*> pending = {schema::kTypeOf<Configuration>};
  std::set<const schema::Record*> seen;
  while (!pending.empty()) {
    const schema::Type* t = pending.back();
    pending.pop_back();
    if (t->kind == schema::Kind::kList) pending.push_back(t->list->elem);
    if (t->record == nullptr || !seen.insert(t->record).second) continue;
    std::set<std::pair<schema::XmlForm, std::string_view>> names;
    for (const schema::Field& f : t->record->fields) {
      pending.push_back(f.type);
      if (f.xml_form != schema::XmlForm::kAttr && f.xml_form != schema::XmlForm::kElem) continue;
      EXPECT_TRUE(names.insert({f.xml_form, f.xml_name}).second)
          << t->record->name << "." << f.xml_name;
    }
  }
  EXPECT_GT(seen.size(), 5u);
}

// A document read in pieces gives what it gives held whole, and its errors
// name the same lines, however far down the value stands from where the
// reader's window has moved on.
TEST(Document, StreamedReadingMatchesWholeReading) {
  std::string padding;
  for (int i = 0; i < 300; ++i) {
    padding += "<folder id=\"f" + std::to_string(i) +
               "\" path=\"/p\">\n  <paused>false</paused>\n</folder>\n";
  }
  const std::string docs[] = {
      "<configuration version=\"29\">\n" + padding + "</configuration>",
      "<configuration version=\"29\">\n" + padding +
          "<options>\n<maxSendKbps>\n\n x1</maxSendKbps>",
      "<configuration version=\"29\">\n" + padding + "<folder id=\"x\" rescanIntervalS=\"\n9z\"/>",
      "<configuration version=\"29\">\n" + padding + "<folder>\n<minDiskFree unit=\"%\">\n" +
          std::string(5000, ' ') + "\nx</minDiskFree></folder></configuration>",
      "<configuration version=\"29\">\n" + padding + "<gui><apikey>k</apikey>\n</bogus>",
  };
  for (const std::string& doc : docs) {
    Configuration whole;
    Error whole_err = DecodeXML(doc, whole);
    for (size_t piece : {1, 7, 4096}) {
      testsupport::PieceSource source(doc, piece);
      Configuration streamed;
      Error err = DecodeXML(XmlStream{source, doc.size()}, streamed);
      EXPECT_EQ(err.message(), whole_err.message()) << "pieces of " << piece;
      if (!whole_err) {
        EXPECT_EQ(PrintXML(streamed), PrintXML(whole));
      }
    }
  }
}

// A JSON text read once gives its memory back as the reader passes it; the
// tree and the position of a mismatch far down are what the kept text gives.
TEST(Document, JsonGivenBackAsReadMatchesJsonKept) {
  std::string folders;
  for (int i = 0; i < 40000; ++i) {
    folders += "{\"id\": \"f" + std::to_string(i) + "\", \"path\": \"/p\"},\n";
  }
  const std::string docs[] = {
      "{\"version\": 29, \"folders\": [\n" + folders + "{\"id\": \"last\"}]}",
      "{\"version\": 29, \"folders\": [\n" + folders +
          "{\"id\": \"x\", \"rescanIntervalS\": \"9\"}]}",
      "{\"folders\": [" + std::string(3 << 20, ' ') + "{\"id\": 7}]}",  // one long line
  };
  for (const std::string& doc : docs) {
    Configuration kept;
    Error kept_err = DecodeJSON(doc, kept);
    std::string once = doc;
    Configuration passed;
    Error err = DecodeJSON(JsonReadOnce{once}, passed);
    EXPECT_EQ(err.message(), kept_err.message());
    EXPECT_EQ(PrintXML(passed), PrintXML(kept));
  }
}

// Empty elements cost whole records: a document of nothing else must end in
// an error, not in exhausted memory.
TEST(Document, ManyEmptyRecordsAreRefused) {
  std::string xml = "<configuration>";
  for (int i = 0; i < 250000; ++i) xml += "<folder/>";
  xml += "</configuration>";
  Configuration a;
  EXPECT_EQ(DecodeXML(xml, a).message(),
            "document too large: its entries would take more than 184 MiB of memory");
  std::string json = "{\"folders\": [";
  for (int i = 0; i < 250000; ++i) json += "{},";
  json += "{}]}";
  Configuration b;
  EXPECT_EQ(DecodeJSON(json, b).message(),
            "document too large: its entries would take more than 104 MiB of memory");
}

TEST(Document, Description) {
  struct Case {
    const char* id;
    const char* label;
    const char* want;
  } cases[] = {
      {"abcd-1234", "", "abcd-1234"},
      {"abcd-1234", "Photos", "\"Photos\" (abcd-1234)"},
      {"a1", "\"docs\"", "\"\\\"docs\\\"\" (a1)"},
      {"x", "tab\there\\", "\"tab\\there\\\\\" (x)"},
  };
  for (const Case& c : cases) {
    FolderConfiguration f;
    f.ID = c.id;
    f.Label = c.label;
    EXPECT_EQ(f.Description(), c.want);
  }
}

}  // namespace
}  // namespace qm::config
