#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/config/config.h"
#include "lib/fs/filesystem.h"
#include "lib/lint/lint.h"
#include "lib/lint/nearest.h"
#include "lib/lint/report.h"
#include "lib/platform/input.h"
#include "lib/text/position.h"

namespace qm::lint {
namespace {

const char kDevice[] = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG";

protocol::DeviceID Device() {
  protocol::DeviceID id;
  EXPECT_FALSE(UnmarshalText(id, kDevice));
  return id;
}

TEST(Nearest, SuggestsOnlyWhatIsNear) {
  const std::vector<std::string_view> names = {"ignoreDelete", "ignorePerms", "rescanIntervalS",
                                               "id", "path"};
  struct Case {
    std::string_view typed, suggested;
  } cases[] = {
      {"ignoreDelet", "ignoreDelete"},        // one left out
      {"IgnoreDelete", "ignoreDelete"},       // another case is near, as XML names are exact
      {"rescanInterval", "rescanIntervalS"},  //
      {"rescanintervals", "rescanIntervalS"},
      {"ignorePerm", "ignorePerms"},
      {"pth", "path"},
      {"id", ""},             // a name itself has nothing to suggest
      {"quantumTunnel", ""},  // nothing near
      {"xyz", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Nearest(c.typed, names), c.suggested) << c.typed;
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(EditDistance("", "abc"), 3u);
}

// Columns count characters; many findings on one long line are placed in one
// pass; the order is by place, with findings without one first.
TEST(Locate, LinesColumnsAndOrder) {
  const std::string text = "ab\n\xC3\xA4\xC3\xB6x y\nz";
  std::vector<Finding> f = {
      {Rule::kAfterRoot, Severity::kError, "c", 11},   // "z", line 3
      {Rule::kAfterRoot, Severity::kError, "b", 9},    // "y": after two 2-byte characters
      {Rule::kDoesNotLoad, Severity::kError, "none"},  // no place
      {Rule::kAfterRoot, Severity::kError, "a", 0},    // "a"
      {Rule::kAfterRoot, Severity::kError, "a2", 8},   // " "
      {Rule::kDoesNotLoad, Severity::kError, "line", Finding::kNowhere, 2},  // a line alone
  };
  Locate(text, f);
  std::vector<std::string> got;
  for (const Finding& x : f) {
    got.push_back(x.message + "@" + std::to_string(x.line) + ":" + std::to_string(x.column));
  }
  EXPECT_EQ(
      got, (std::vector<std::string>{"none@0:0", "a@1:1", "line@2:0", "a2@2:4", "b@2:5", "c@3:1"}));
}

// A file read in pieces is placed as the same text held whole, also where a
// piece ends inside a character.
TEST(Locate, PiecesOfAFileAsTheWholeText) {
  std::string text;
  while (text.size() < (1u << 20) - 1) text += "ab\xC3\xA4 ";
  text.resize((1u << 20) - 1);
  text += "\xE2\x82\xAC\nx\xF0\x9F\x98\x80y";  // a euro sign across the first piece's end
  std::vector<Finding> whole;
  for (uint64_t at : {uint64_t{0}, uint64_t{5}, uint64_t{(1u << 20) - 1}, uint64_t{(1u << 20) + 3},
                      uint64_t{(1u << 20) + 4}, uint64_t{(1u << 20) + 9}, uint64_t{text.size()}}) {
    whole.push_back({Rule::kAfterRoot, Severity::kError, std::to_string(at), at});
  }
  std::vector<Finding> pieces = whole;
  Locate(text, whole);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qmcfg-locate-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << text;
  // Old enough to be read in pieces, not whole as a file still being written.
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  Result<platform::Input> input = platform::ReadInputFile(path.string());
  ASSERT_FALSE(input.error) << input.error.message();
#ifndef _WIN32
  EXPECT_FALSE(input.value.whole());  // Windows reads every file whole
#endif
  Locate(input.value, pieces);
  std::filesystem::remove(path);
  ASSERT_EQ(pieces.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(pieces[i].line, whole[i].line) << whole[i].message;
    EXPECT_EQ(pieces[i].column, whole[i].column) << whole[i].message;
  }
  EXPECT_EQ(whole.back().line, 2u);
  EXPECT_EQ(whole.back().column, 4u);
}

// A JSON text is given back as the walk passes it, but not where a note
// still has to be placed: here a long list of texts, where no record begins,
// stands between the last place and a misspelt key.
TEST(LintText, PlacesAJsonTextGivenBackAsItGoes) {
  fs::KeepOffDisk();
  std::string doc = "{\"version\": 29, \"options\": {\"listenAddresses\": [\n";
  for (int i = 0; i < 100000; ++i) doc += "  \"tcp://\xC3\xA4" + std::to_string(i) + ":22000\",\n";
  doc += "  \"tcp://last:22000\"],\n  ";
  const size_t typo = doc.size();
  doc += "\"natEnabld\": true}}\n";
  ASSERT_GT(doc.size(), size_t{2} << 20);
  const text::Position want = text::PositionOf(doc, typo);
  Options options;
  options.format = config::Format::kJSON;
  std::vector<Finding> found = LintText(doc, options);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rule, Rule::kUnknownKey);
  EXPECT_EQ(found[0].line, want.line);
  EXPECT_EQ(found[0].column, want.column);
}

// Lint's verdict on whether a document loads is qmcfg's, word for word.
TEST(LintText, LoadErrorsAreTheLoadsOwn) {
  fs::KeepOffDisk();
  struct Case {
    const char* doc;
    bool json, validate;
  } cases[] = {
      {R"(<configuration version="29"><options><natEnabled>x</natEnabled></options></configuration>)",
       false, false},
      {R"(<configuration version="29"><folder id="a" path="/a"/><folder id="a" path="/b"/></configuration>)",
       false, true},
      {R"(<configuration version="29"><folder id="a"/></configuration>)", false, true},
      {R"(<configuration version="29"><device id="bad"/></configuration>)", false, false},
      {"<configuration version='29'><options></configuration>", false, false},
      {"<other/>", false, false},
      {"", false, false},
      {R"({"version": 29, "folders": [{"id": 3}]})", true, false},
      {R"({"version": 29, "folders": [ })", true, true},
      {R"({"version": 29, "folders": [{"id": "a", "path": "/a"}, {"id": "a", "path": "/b"}]})",
       true, true},
      {R"(<configuration version="29"><folder id="a" path="/a"/></configuration>)", false, true},
  };
  for (const Case& c : cases) {
    const config::Format format = c.json ? config::Format::kJSON : config::Format::kXML;
    platform::Input input{std::string(c.doc)};
    Error want;
    if (c.validate) {
      want = config::Load(input, format, Device()).error;
    } else {
      config::Configuration cfg;
      want = config::Decode(input, format, cfg);
    }
    Options options;
    options.format = format;
    if (c.validate) options.validate = Device();
    std::string got;
    for (const Finding& f : LintText(c.doc, options)) {
      if (f.rule == Rule::kDoesNotLoad && f.severity == Severity::kError) got = f.message;
    }
    EXPECT_EQ(got, want.message()) << c.doc;
  }
}

// A load that would repair a folder marker on disk (revision 23) leaves it
// as it is under lint.
TEST(LintText, NeverTouchesTheDisk) {
  fs::KeepOffDisk();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qmcfg-lint-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path marker = dir / std::string(fs::kMarkerName);
  std::ofstream(marker) << "old marker";
  const std::string doc = R"(<configuration version="22"><folder id="a" path=")" + dir.string() +
                          R"("/></configuration>)";
  Options options;
  options.validate = Device();
  (void)LintText(doc, options);
  EXPECT_TRUE(std::filesystem::is_regular_file(marker));
  std::filesystem::remove_all(dir);
}

TEST(Report, JsonStringsAndFileUris) {
  std::string s;
  AppendJsonString("a\"b\\c\n\x01\xC3\xA4\xFF", s);
  EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u0001\xC3\xA4\xEF\xBF\xBD\"");
  EXPECT_EQ(FileUri("dir/my file #1.xml"), "dir/my%20file%20%231.xml");
  EXPECT_EQ(FileUri("C:\\cfg\\\xC3\xA4.xml"), "file:///C:/cfg/%C3%A4.xml");
  EXPECT_EQ(FileUri("/etc/quillmesh/config.xml"), "file:///etc/quillmesh/config.xml");
  EXPECT_EQ(FileUri("a:b.xml"), "a%3Ab.xml");
}

}  // namespace
}  // namespace qm::lint
