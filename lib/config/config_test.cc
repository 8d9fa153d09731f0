#include "lib/config/config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/platform/workers.h"
#include "lib/schema/json_decode.h"
#include "lib/schema/xml_ahead.h"
#include "lib/schema/xml_decode.h"
#include "lib/text/strconv.h"
#include "tests/support/json_form.h"
#include "tests/support/piece_source.h"
#include "tests/support/processors.h"

namespace qm::config {
namespace {

using testsupport::PrintXML;

constexpr std::string_view kAheadDevice =
    "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG";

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
      Error err =
          schema::DecodeXmlDocument(source, doc.size(), schema::kTypeOf<Configuration>, &streamed);
      EXPECT_EQ(err.message(), whole_err.message()) << "pieces of " << piece;
      if (!whole_err) {
        EXPECT_EQ(PrintXML(streamed), PrintXML(whole));
      }
    }
  }
}

// A reader ahead (a thread of its own) started at any offset of a document
// gives the outcome of reading alone, whole and streamed: the same entries,
// the same error on the same line, the same bound on memory. Where it starts
// between two entries of the first element, its entries are taken. So do
// several readers ahead, each of which stops where the next begins.
struct AheadOutcome {
  std::string error;
  std::string printed;
  size_t took = 0;  // readers ahead whose entries were taken
  size_t left = 0;  // of the budget, after a document read whole: loading spends it
};

// Readers ahead at the points (ascending; none: reading alone). piece 0: the
// document held whole. limit 0: the budget for the document's size.
AheadOutcome DecodeWithAheads(const std::string& doc, const std::vector<uint64_t>& points,
                              size_t piece, size_t limit) {
  schema::EntryBudget budget =
      limit == 0 ? schema::EntryBudget(doc.size()) : schema::EntryBudget::Exactly(limit);
  std::string_view text(doc);
  testsupport::PieceSource source(text, piece);
  std::unique_ptr<schema::XmlDecoder> decoder =
      piece == 0 ? std::make_unique<schema::XmlDecoder>(text, budget)
                 : std::make_unique<schema::XmlDecoder>(source, budget);
  Configuration cfg;
  AheadOutcome out;
  out.error =
      schema::DecodeXmlWithReadersAhead(*decoder, text, piece == 0 ? nullptr : &source, doc.size(),
                                        points, schema::kTypeOf<Configuration>, &cfg, &out.took)
          .message();
  if (out.error.empty()) out.printed = PrintXML(cfg);
  out.left = decoder->budget().left();
  return out;
}

// at 0: no reader ahead.
AheadOutcome DecodeWithAhead(const std::string& doc, uint64_t at, size_t piece, size_t limit) {
  return DecodeWithAheads(doc, at == 0 ? std::vector<uint64_t>{} : std::vector<uint64_t>{at}, piece,
                          limit);
}

// The offsets just past the end tag of each folder that another entry
// follows: the points a reader ahead is meant to start at.
std::vector<uint64_t> EntryEnds(const std::string& doc) {
  std::vector<uint64_t> ends;
  for (size_t at = doc.find("</folder>\n  <"); at != std::string::npos;
       at = doc.find("</folder>\n  <", at + 1)) {
    ends.push_back(at + 9);
  }
  return ends;
}

std::string FolderRun(int from, int to) {
  std::string run;
  for (int i = from; i < to; ++i) {
    run += "  <folder id=\"f" + std::to_string(i) + "\" path=\"/p" + std::to_string(i) +
           "\">\n    <device id=\"" + std::string(kAheadDevice) + "\"></device>\n  </folder>\n";
  }
  return run;
}

// A head of a document gives the whole document's decoding error or none:
// never an error that the rest of the document would not give.
TEST(Document, HeadGivesTheDocumentsErrorOrNone) {
  std::vector<std::string> docs = {
      "<configuration version=\"29\">\n<folder id=\"a\" path=\"/p\"/>\n</configuration>",
      "<configuration version=\"29\"><folder id=\"a\" rescanIntervalS=\"9z\"/>",
      "<configuration><folder><minDiskFree unit=\"%\">x</minDiskFree></folder>",
      "<configuration><gui><apikey>k</apikey>\n</bogus>",
      "<configuration version=\"29\">\n<device id=\"AB&#0;\"/>",
      "<other version=\"29\"/>",
      "text before <configuration/> and after",
      std::string("<configuration>\0</configuration>", 32),
      "<?xml version=\"1.0\"?>\n<!-- a comment --><configuration/>",
  };
  for (const std::filesystem::path& path : XmlDocuments()) docs.push_back(ReadWhole(path));
  for (const std::string& doc : docs) {
    Configuration cfg;
    const std::string whole = DecodeXML(doc, cfg).message();
    // Every head of a short document, about 200 of a longer one.
    const size_t step = std::max<size_t>(1, doc.size() / 200);
    for (size_t n = 0; n <= doc.size(); n += step) {
      if (Error err = XMLHeadError(std::string_view(doc).substr(0, n))) {
        EXPECT_EQ(err.message(), whole) << doc.substr(0, n);
      }
    }
  }
  // Where the head already shows it, the error comes from the head.
  EXPECT_EQ(XMLHeadError(std::string(65536, '\0')).message(),
            "XML syntax error on line 1: illegal character code U+0000");
  EXPECT_EQ(XMLHeadError("<other/>" + std::string(100, ' ')).message(),
            "expected element type <configuration> but have <other>");
}

TEST(ReadAhead, FromEveryOffsetGivesTheOutcomeOfReadingAlone) {
  const testsupport::Processors four(4);  // a worker for each reader ahead
  const std::string head = "<?xml version=\"1.0\"?>\n<!-- a -->\n<configuration version=\"29\">\n";
  const std::string docs[] = {
      // Entries of two lists with a comment, an unknown element, text in
      // CDATA that looks like a boundary, carriage returns, a folder with
      // many attributes; then a field that is not a list, and entries after
      // it.
      head + FolderRun(0, 4) + "  <!-- </folder>\n  <folder> -->\n" +
          "  <folder id=\"c\" path=\"/c\"><markerName><![CDATA[</folder>\n  <folder]]>"
          "</markerName></folder>\r\n  <bogus><folder id=\"no\"/></bogus>\r\n" +
          "  <folder id=\"m\" label=\"l\" path=\"/m\" type=\"sendonly\" rescanIntervalS=\"5\" "
          "fsWatcherEnabled=\"true\" fsWatcherDelayS=\"3\" ignorePerms=\"true\" "
          "autoNormalize=\"true\" x=\"1\" y=\"2\" z=\"3\"></folder>\n" +
          FolderRun(4, 7) + "  <device id=\"" + std::string(kAheadDevice) +
          "\" name=\"d\"><address>dynamic</address></device>\n" +
          "  <gui enabled=\"false\"></gui>\n" + FolderRun(7, 9) + "</configuration>\n",
      // A number that does not convert, far down.
      head + FolderRun(0, 8) + "  <folder id=\"x\" rescanIntervalS=\"\n9z\"/>\n" +
          FolderRun(8, 10) + "</configuration>\n",
      // A syntax error, far down.
      head + FolderRun(0, 8) + "  <folder id=\"y\"></device>\n" + FolderRun(8, 10),
      // The document ends inside the run.
      head + FolderRun(0, 6) + "  <folder id=\"z\">",
  };
  for (const std::string& doc : docs) {
    AheadOutcome alone = DecodeWithAhead(doc, 0, 0, 0);
    int took = 0;
    for (uint64_t at = 1; at < doc.size(); ++at) {
      for (size_t piece : {0, 5}) {
        AheadOutcome ahead = DecodeWithAhead(doc, at, piece, 0);
        ASSERT_EQ(ahead.error, alone.error) << "at " << at << ", pieces of " << piece;
        ASSERT_EQ(ahead.printed, alone.printed) << "at " << at << ", pieces of " << piece;
        if (alone.error.empty()) {
          ASSERT_EQ(ahead.left, alone.left) << "at " << at;
        }
        took += ahead.took;
      }
    }
    // Taken from every entry's end after the first, in both forms.
    EXPECT_GE(took, 8) << doc;
  }
}

// Two and three readers ahead: with the others at entry ends, one of them at
// every offset (first, last or middle one, in turn), and when all are met,
// all are taken.
TEST(ReadAhead, SeveralFromEveryOffsetGiveTheOutcomeOfReadingAlone) {
  const testsupport::Processors four(4);  // a worker for each reader ahead
  const std::string head = "<configuration version=\"29\">\n";
  const std::string docs[] = {
      head + FolderRun(0, 9) + "  <gui enabled=\"false\"></gui>\n" + FolderRun(9, 11) +
          "</configuration>\n",
      // A number that does not convert and a syntax error, each in a part
      // of its own.
      head + FolderRun(0, 3) + "  <folder id=\"x\" rescanIntervalS=\"9z\"/>\n" + FolderRun(3, 9) +
          "</configuration>\n",
      head + FolderRun(0, 6) + "  <folder id=\"y\"></device>\n" + FolderRun(6, 9),
  };
  for (const std::string& doc : docs) {
    AheadOutcome alone = DecodeWithAhead(doc, 0, 0, 0);
    std::vector<uint64_t> ends = EntryEnds(doc);
    ASSERT_GE(ends.size(), 6u);
    const uint64_t first = ends[1], second = ends[3], third = ends[5];
    for (size_t piece : {0, 5}) {
      AheadOutcome all = DecodeWithAheads(doc, {first, second, third}, piece, 0);
      EXPECT_EQ(all.error, alone.error);
      EXPECT_EQ(all.printed, alone.printed);
      if (alone.error.empty()) {
        EXPECT_EQ(all.took, 3u) << "pieces of " << piece;
      }
      for (uint64_t at = 1; at < doc.size(); ++at) {
        std::vector<std::vector<uint64_t>> tries;
        if (at < second) tries.push_back({at, second});
        if (at > first) tries.push_back({first, at});
        if (at > first && at < third) tries.push_back({first, at, third});
        // One of them per offset, in turn, so that every offset is tried and
        // the test stays short under the thread checker.
        if (tries.empty()) continue;
        const std::vector<uint64_t>& points = tries[at % tries.size()];
        AheadOutcome ahead = DecodeWithAheads(doc, points, piece, 0);
        ASSERT_EQ(ahead.error, alone.error) << "at " << at << ", pieces of " << piece;
        ASSERT_EQ(ahead.printed, alone.printed) << "at " << at << ", pieces of " << piece;
        if (alone.error.empty()) {
          ASSERT_EQ(ahead.left, alone.left) << "at " << at;
        }
      }
    }
  }
}

// The budget: a reader ahead neither lets through a document that reading
// alone refuses nor refuses one that reading alone lets through, at the very
// bound, including the growth of the arrays of attributes and of open
// elements within the run.
TEST(ReadAhead, KeepsTheBoundOfReadingAlone) {
  const testsupport::Processors four(4);  // a worker for each reader ahead
  std::string doc = "<configuration version=\"29\">\n" + FolderRun(0, 10) +
                    "  <folder id=\"m\" a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"></folder>\n" +
                    FolderRun(10, 15) +
                    "  <folder id=\"n\" a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\">"
                    "<x><y><z><w></w></z></y></x></folder>\n" +
                    FolderRun(15, 20) + "</configuration>\n";
  // The least budget that reading alone gets through with.
  size_t low = 1, high = size_t{1} << 30;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (DecodeWithAhead(doc, 0, 0, mid).error.empty()) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  for (size_t limit : {low - 1, low, low + 100}) {
    AheadOutcome alone = DecodeWithAhead(doc, 0, 0, limit);
    std::vector<uint64_t> ends = EntryEnds(doc);
    for (uint64_t at = 1; at < doc.size(); ++at) {
      AheadOutcome ahead = DecodeWithAhead(doc, at, 0, limit);
      ASSERT_EQ(ahead.error, alone.error) << "limit " << limit << ", at " << at;
      ASSERT_EQ(ahead.printed, alone.printed) << "limit " << limit << ", at " << at;
      // Two more at entry ends, before and after it.
      std::vector<uint64_t> points = {ends[2], at, ends[16]};
      if (at <= ends[2] || at >= ends[16]) continue;
      ahead = DecodeWithAheads(doc, points, 0, limit);
      ASSERT_EQ(ahead.error, alone.error) << "limit " << limit << ", three with " << at;
      ASSERT_EQ(ahead.printed, alone.printed) << "limit " << limit << ", three with " << at;
    }
  }
}

TEST(ReadAhead, PointIsAnEntryEndAtTheFirstChildsIndentation) {
  struct Case {
    std::string head;
    std::string middle;
    uint64_t want;  // offset in middle, plus 1000
  };
  const std::string indented =
      "<?xml version=\"1.0\"?>\n<!-- c -->\n<configuration version=\"29\">\n  <folder>";
  const Case cases[] = {
      {indented, "x</folder>\n  <device id=\"a\">", 1010},
      // A device of a folder stands deeper: passed over.
      {indented, "</device>\n    <device/>\n  </folder>\n  <folder>", 1035},
      {indented, "</device>\n    <device/>\n  </folder>\n  <gui>", 0},
      {indented, "</folder>\n  <folder", 0},  // cut before the name ends
      {"<configuration><folder/>", "</folder><folder/>", 1009},
      {"<configuration/>", "</folder><folder/>", 0},
      {"<configuration>x<folder/>", "</folder><folder/>", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(schema::FindReadAheadPoint(c.head, c.middle, 1000, Configuration::kRecord), c.want)
        << c.middle;
  }
}

// A JSON text read once gives its memory back as the reader passes it; the
// tree and the position of a mismatch far down are what the kept text gives.
TEST(Document, JsonGivenBackAsReadMatchesJsonKept) {
  // Above 2 MiB, so that the syntax is checked on a second thread while the
  // text is walked and given back.
  std::string folders;
  for (int i = 0; i < 70000; ++i) {
    folders += "{\"id\": \"f" + std::to_string(i) + "\", \"path\": \"/p\"},\n";
  }
  const std::string docs[] = {
      "{\"version\": 29, \"folders\": [\n" + folders + "{\"id\": \"last\"}]}",
      "{\"version\": 29, \"folders\": [\n" + folders +
          "{\"id\": \"x\", \"rescanIntervalS\": \"9\"}]}",
      "{\"folders\": [" + std::string(3 << 20, ' ') + "{\"id\": 7}]}",  // one long line
      // Syntax errors far down, after a mismatch and after a value whose text
      // does not convert: the syntax error is the result, at its place.
      "{\"version\": 29, \"folders\": [\n" + folders + "{\"id\": \"last\"}]} x",
      "{\"version\": \"29\", \"folders\": [\n" + folders + "{\"id\": tru}]}",
      "{\"devices\": [{\"deviceID\": \"bad\"}], \"folders\": [\n" + folders + "]}",
      "{\"folders\": [\n" + folders + "{\"id\": \"cut\"",
      // A syntax error near the start, before a walk that goes on far: its
      // line is kept while the text after it is given back.
      "{\"version\": 29, \"folders\": [\n" + folders.substr(0, 12000) + "{\"id\": \"a\"} " +
          folders + "{\"id\": \"last\"}]}",
      "[\n" + folders + "1,]",
  };
  // On one processor the check comes first; on four it runs beside.
  for (unsigned processors : {1u, 4u}) {
    const testsupport::Processors count(processors);
    for (const std::string& doc : docs) {
      Configuration kept;
      Error kept_err = DecodeJSON(doc, kept);
      platform::Input once(doc);
      Configuration passed;
      const size_t beside_before = platform::Workers::Shared().background_runs();
      Error err = Decode(once, Format::kJSON, passed);
      EXPECT_EQ(err.message(), kept_err.message()) << doc.substr(doc.size() - 40);
      if (!kept_err) {
        EXPECT_EQ(PrintXML(passed), PrintXML(kept));
      }
      if (processors > 1 && platform::ThreadsBuilt()) {
        EXPECT_GT(platform::Workers::Shared().background_runs(), beside_before);
      }
    }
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
