#include "lib/config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/text/strconv.h"

namespace qm::config {
namespace {

class StringWriter : public schema::Writer {
 public:
  Error Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

std::string Print(const Configuration& cfg) {
  StringWriter w;
  EXPECT_FALSE(WriteXML(cfg, w));
  return w.out;
}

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

// A JSON text of a record written from the same field tables, so that the two
// readers can be held against each other on the same tree.
void AppendJson(const schema::Type* type, const void* v, std::string& out) {
  switch (type->kind) {
    case schema::Kind::kString: {
      out += '"';
      for (char c : *static_cast<const std::string*>(v)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else if (u < 0x20) {
          const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
      }
      out += '"';
      return;
    }
    case schema::Kind::kInt:
      text::AppendInt(out, *static_cast<const int64_t*>(v));
      return;
    case schema::Kind::kFloat: {
      std::string f = text::FormatFloat(*static_cast<const double*>(v));
      out += f;
      return;
    }
    case schema::Kind::kBool:
      out += *static_cast<const bool*>(v) ? "true" : "false";
      return;
    case schema::Kind::kText: {
      std::string s;
      type->text->marshal(v, s);
      AppendJson(schema::kTypeOf<std::string>, &s, out);
      return;
    }
    case schema::Kind::kList: {
      const schema::ListOps& ops = *type->list;
      out += '[';
      for (size_t i = 0; i < ops.size(v); ++i) {
        if (i > 0) out += ',';
        AppendJson(ops.elem, ops.at(v, i), out);
      }
      out += ']';
      return;
    }
    case schema::Kind::kStringMap: {
      const auto* m = static_cast<const schema::StringMap*>(v);
      out += '{';
      bool first = true;
      for (const auto& [k, val] : m->entries) {
        if (!first) out += ',';
        first = false;
        AppendJson(schema::kTypeOf<std::string>, &k, out);
        out += ':';
        AppendJson(schema::kTypeOf<std::string>, &val, out);
      }
      out += '}';
      return;
    }
    case schema::Kind::kRecord: {
      out += '{';
      bool first = true;
      for (const schema::Field& f : type->record->fields) {
        if (f.json_key.empty()) continue;
        if (!first) out += ',';
        first = false;
        out += '"';
        out += f.json_key;
        out += "\":";
        AppendJson(f.type, f.In(v), out);
      }
      out += '}';
      return;
    }
    case schema::Kind::kXmlName:
      return;
  }
}

TEST(Document, PrintingIsIdempotent) {
  int checked = 0;
  for (const auto& path : XmlDocuments()) {
    Configuration first;
    if (DecodeXML(ReadWhole(path), first)) continue;  // error cases are not documents
    std::string printed = Print(first);
    Configuration second;
    ASSERT_FALSE(DecodeXML(printed, second)) << path;
    EXPECT_EQ(Print(second), printed) << path;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Document, JsonAndXmlFormsPrintTheSame) {
  for (const auto& path : XmlDocuments()) {
    Configuration from_xml;
    if (DecodeXML(ReadWhole(path), from_xml)) continue;
    // The deprecated fields exist only in XML: leave them out of the comparison.
    for (FolderConfiguration& f : from_xml.Folders) {
      f.DeprecatedReadOnly = false;
      f.DeprecatedMinDiskFreePct = 0;
      f.DeprecatedPullers = 0;
    }
    from_xml.Options = [&] {
      OptionsConfiguration o = from_xml.Options;
      o.DeprecatedUPnPEnabled = false;
      o.DeprecatedUPnPLeaseM = o.DeprecatedUPnPRenewalM = o.DeprecatedUPnPTimeoutS = 0;
      o.DeprecatedRelayServers = {};
      o.DeprecatedMinHomeDiskFreePct = 0;
      return o;
    }();
    std::string json;
    AppendJson(schema::kTypeOf<Configuration>, &from_xml, json);
    Configuration from_json;
    ASSERT_FALSE(DecodeJSON(json, from_json)) << path << "\n" << json;
    EXPECT_EQ(Print(from_json), Print(from_xml)) << path;
  }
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
