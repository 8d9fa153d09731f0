#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "lib/platform/parts.h"
#include "lib/schema/budget.h"
#include "lib/schema/json_decode.h"
#include "lib/schema/schema.h"
#include "lib/schema/xml_decode.h"
#include "lib/schema/xml_encode.h"

namespace qm::schema {
namespace {

// A small document of its own, so that the generic rules are tested apart
// from the configuration's tables.
enum class Color : int64_t { kRed = 0, kBlue = 1 };

Error UnmarshalText(Color& c, std::string_view s) {
  if (s == "bad") return Error("bad color");
  c = s == "blue" ? Color::kBlue : Color::kRed;
  return {};
}
void MarshalText(const Color& c, std::string& out) {
  out += c == Color::kBlue ? "blue" : "red";
}
constexpr std::string_view TypeName(const Color*) {
  return "Color";
}

struct Amount {
  double Value = 0;
  std::string Unit;
  static constexpr std::string_view kTypeName = "Amount";
  static const Record kRecord;
};

struct Item {
  std::string Name;
  int64_t Count = 0;
  bool Flag = false;
  Color Shade{};
  List<std::string> Tags;
  Amount Size;
  std::string Note;
  static constexpr std::string_view kTypeName = "Item";
  static const Record kRecord;
};

struct Doc {
  int64_t Version = 0;
  List<Item> Items;
  Item Main;
  StringMap Extra;
  double Ratio = 0;
  XmlName Name;
  static constexpr std::string_view kTypeName = "Doc";
  static const Record kRecord;
};

constexpr Field kAmountFields[] = {
    CharData<&Amount::Value>({.json = "value"}),
    Attr<&Amount::Unit>("unit"),
};
constexpr Field kItemFields[] = {
    Attr<&Item::Name>("name"),
    Elem<&Item::Count>("count"),
    Attr<&Item::Flag>("flag", {.omit_empty = true}),
    Elem<&Item::Shade>("shade", {.omit_empty = true}),
    Elem<&Item::Tags>("tag", {.json = "tags"}),
    Elem<&Item::Size>("size"),
    Elem<&Item::Note>("note", {.json = kNoJson, .omit_empty = true}),
};
constexpr Field kDocFields[] = {
    Attr<&Doc::Version>("version"),
    Elem<&Doc::Items>("item", {.json = "items"}),
    Elem<&Doc::Main>("main"),
    JsonOnly<&Doc::Extra>("extra"),
    Elem<&Doc::Ratio>("ratio", {.omit_empty = true}),
    Root<&Doc::Name>("doc"),
};
const Record Amount::kRecord{kTypeName, kAmountFields};
const Record Item::kRecord{kTypeName, kItemFields};
const Record Doc::kRecord{kTypeName, kDocFields};

Error DecodeXml(std::string_view text, Doc& doc) {
  XmlDecoder decoder(text);
  return decoder.DecodeDocument(kTypeOf<Doc>, &doc);
}

std::string Print(const Doc& doc) {
  StringWriter w;
  EXPECT_FALSE(WriteXmlDocument(w, kTypeOf<Doc>, &doc));
  return w.out;
}

TEST(XmlDecode, ListsAppendRecordsMergeScalarsTakeTheLast) {
  Doc doc;
  ASSERT_FALSE(
      DecodeXml("<p:doc version='1' version='2'>"
                "<item name='a'><tag>x</tag><tag> y </tag></item>"
                "<main name='m'><count>1</count></main>"
                "<main><count> 7 </count><shade>blue</shade></main>"
                "<item name='b'/>"
                "<ratio>0.5</ratio><ratio>2</ratio>"
                "</p:doc>trailing <<< ignored",
                doc));
  EXPECT_EQ(doc.Version, 2);
  ASSERT_EQ(doc.Items.size(), 2u);
  EXPECT_EQ(doc.Items[0].Tags.items, (std::vector<std::string>{"x", " y "}));
  EXPECT_TRUE(doc.Items[0].Tags.present);
  EXPECT_TRUE(doc.Items[1].Tags.absent());
  EXPECT_EQ(doc.Main.Name, "m");  // the second main element merged into the first
  EXPECT_EQ(doc.Main.Count, 7);
  EXPECT_EQ(doc.Main.Shade, Color::kBlue);
  EXPECT_EQ(doc.Ratio, 2);
  EXPECT_EQ(doc.Name.local, "doc");
  EXPECT_EQ(doc.Name.space, "p");
}

TEST(XmlDecode, ValueTexts) {
  Doc doc;
  ASSERT_FALSE(
      DecodeXml("<doc><main flag=''><count></count><shade> blue </shade>"
                "<size unit='kB'> 1.5<!-- c -->e3 <x>9</x></size></main></doc>",
                doc));
  EXPECT_EQ(doc.Main.Count, 0);  // empty text is zero
  EXPECT_FALSE(doc.Main.Flag);
  EXPECT_EQ(doc.Main.Shade, Color::kRed);  // own text forms are not trimmed
  EXPECT_EQ(doc.Main.Size.Value, 1500);
  EXPECT_EQ(doc.Main.Size.Unit, "kB");
}

TEST(XmlDecode, Errors) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"", "EOF"},
      {"<!-- only a comment -->\n", "EOF"},
      {"<other/>", "expected element type <doc> but have <other>"},
      // Numbers and booleans say where they stand: the line of the value's
      // first non-blank byte, and the element (and attribute) holding it.
      {"<doc><main><count> </count></main></doc>",
       "line 1, <count>: parsing integer \"\": invalid syntax"},
      {"<doc>\n<main\n\n flag='yes'/></doc>",
       "line 4, <main flag>: parsing boolean \"yes\": invalid syntax"},
      {"<doc>\n<main><count>\n\n  4x\n</count></main></doc>",
       "line 4, <count>: parsing integer \"4x\": invalid syntax"},
      {"<doc><ratio>1%</ratio></doc>", "line 1, <ratio>: parsing number \"1%\": invalid syntax"},
      {"<doc>\n<main>\n<size unit='kB'>\n 1.5x</size></main></doc>",
       "line 4, <size>: parsing number \"1.5x\": invalid syntax"},
      // Values with their own text form keep their own words.
      {"<doc>\n<main><shade>bad</shade></main></doc>", "bad color"},
      {"<doc>\n<main>\n", "XML syntax error on line 3: unexpected EOF"},
  };
  for (const Case& c : cases) {
    Doc doc;
    Error err = DecodeXml(c.input, doc);
    EXPECT_EQ(err.message(), c.error) << c.input;
  }
}

TEST(EntryBudget, StatesTheWholeBoundAndGivesEntriesTheirPart) {
  // 64 MiB plus 56 per input byte is stated; entries may take 32 MiB plus 46
  // per input byte, and each is paid twice.
  EntryBudget budget(1 << 20);
  EXPECT_FALSE(budget.TakeEntry(39u << 20));
  EXPECT_EQ(budget.TakeEntry(1).message(),
            "document too large: its entries would take more than 120 MiB of memory");
}

TEST(EntryBudget, GrowingArrayHoldsBothArraysWhileItMoves) {
  EntryBudget small = EntryBudget::Exactly(1000);
  EXPECT_FALSE(small.Grow(0, 400));
  // 800 bytes would fit once the old array is gone, but not beside it.
  EXPECT_EQ(small.Grow(400, 800).message(),
            "document too large: its entries would take more than 0 MiB of memory");

  EntryBudget large = EntryBudget::Exactly(1200);
  EXPECT_FALSE(large.Grow(0, 400));
  EXPECT_FALSE(large.Grow(400, 800));
  EXPECT_FALSE(large.TakeEntry(200));  // the old 400 bytes came back
  EXPECT_TRUE(large.TakeEntry(1));
}

// Room for `records` records, and for the tokenizer's first arrays: less than
// one more record.
EntryBudget RoomForItems(size_t records) {
  return EntryBudget::Exactly((records + 1) * sizeof(Item));
}

TEST(XmlDecode, ListEntriesArePaidTwice) {
  Doc three;
  XmlDecoder fits("<doc><item/><item/><item/></doc>", RoomForItems(6));
  EXPECT_FALSE(fits.DecodeDocument(kTypeOf<Doc>, &three));
  EXPECT_EQ(three.Items.size(), 3u);

  Doc four;
  XmlDecoder too_many("<doc><item/><item/><item/><item/></doc>", RoomForItems(6));
  EXPECT_EQ(too_many.DecodeDocument(kTypeOf<Doc>, &four).message(),
            "document too large: its entries would take more than 0 MiB of memory");
}

std::string Repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

TEST(XmlDecode, AttributeListIsPaid) {
  // The attributes of one start tag are held together, however many there
  // are; the list is reused, so only its largest size counts.
  constexpr size_t kLimit = 1 << 20;
  std::string few = "<doc" + Repeat(" a=''", 1000) + "/>";
  std::string many = "<doc" + Repeat(" a=''", 20000) + "/>";
  std::string repeated = "<doc>" + Repeat("<main" + Repeat(" a=''", 1000) + "/>", 100) + "</doc>";
  Doc doc;
  EXPECT_FALSE(XmlDecoder(few, EntryBudget::Exactly(kLimit)).DecodeDocument(kTypeOf<Doc>, &doc));
  EXPECT_FALSE(
      XmlDecoder(repeated, EntryBudget::Exactly(kLimit)).DecodeDocument(kTypeOf<Doc>, &doc));
  EXPECT_EQ(
      XmlDecoder(many, EntryBudget::Exactly(kLimit)).DecodeDocument(kTypeOf<Doc>, &doc).message(),
      "document too large: its entries would take more than 1 MiB of memory");
}

TEST(XmlDecode, OpenElementsArePaid) {
  constexpr size_t kLimit = 1 << 20;
  auto nested = [](size_t depth) {
    return "<doc>" + Repeat("<x>", depth) + Repeat("</x>", depth) + "</doc>";
  };
  Doc doc;
  EXPECT_FALSE(
      XmlDecoder(nested(10000), EntryBudget::Exactly(kLimit)).DecodeDocument(kTypeOf<Doc>, &doc));
  EXPECT_EQ(XmlDecoder(nested(100000), EntryBudget::Exactly(kLimit))
                .DecodeDocument(kTypeOf<Doc>, &doc)
                .message(),
            "document too large: its entries would take more than 1 MiB of memory");
}

TEST(JsonDecode, ListAndTableEntriesArePaid) {
  Doc three;
  EXPECT_FALSE(DecodeJson(R"({"items": [{}, {}, {}]})", kTypeOf<Doc>, &three, RoomForItems(6)));
  EXPECT_EQ(three.Items.size(), 3u);
  Doc four;
  EXPECT_EQ(
      DecodeJson(R"({"items": [{}, {}, {}, {}]})", kTypeOf<Doc>, &four, RoomForItems(6)).message(),
      "document too large: its entries would take more than 0 MiB of memory");

  // A table pays for each key it holds, not for each time a key is given.
  constexpr size_t kLimit = 1 << 20;
  std::string same = R"({"extra": {)" + Repeat(R"("k": "v", )", 20000) + R"("k": null}})";
  std::string distinct = R"({"extra": {)";
  for (int i = 0; i < 20000; ++i) distinct += "\"k" + std::to_string(i) + "\": \"v\", ";
  distinct += R"("k": null}})";
  Doc doc;
  EXPECT_FALSE(DecodeJson(same, kTypeOf<Doc>, &doc, EntryBudget::Exactly(kLimit)));
  EXPECT_EQ(doc.Extra.entries.size(), 1u);
  EXPECT_EQ(DecodeJson(distinct, kTypeOf<Doc>, &doc, EntryBudget::Exactly(kLimit)).message(),
            "document too large: its entries would take more than 1 MiB of memory");
}

TEST(JsonDecode, KeysListsAndNull) {
  Doc doc;
  doc.Main.Tags.push_back("old");
  doc.Items.push_back({});
  doc.Main.Count = 3;
  ASSERT_FALSE(DecodeJson(
      R"({"VERSION": 4, "version": 5, "items": [{"name": "a", "tags": []}, {"tags": null}],
          "main": {"tags": null, "shade": "blue", "note": "not in JSON", "count": null},
          "extra": {"b": "2", "a": "1"}, "unknown": {"deep": [1, 2, {"x": null}]}})",
      kTypeOf<Doc>, &doc));
  EXPECT_EQ(doc.Version, 5);
  ASSERT_EQ(doc.Items.size(), 2u);  // the array replaced the list
  EXPECT_TRUE(doc.Items[0].Tags.present);
  EXPECT_TRUE(doc.Items[0].Tags.empty());
  EXPECT_TRUE(doc.Items[1].Tags.absent());
  EXPECT_TRUE(doc.Main.Tags.absent());
  EXPECT_EQ(doc.Main.Count, 3);  // null leaves scalars alone
  EXPECT_EQ(doc.Main.Note, "");
  EXPECT_EQ(doc.Main.Shade, Color::kBlue);
  EXPECT_TRUE(doc.Extra.present);
  EXPECT_EQ(doc.Extra.entries.size(), 2u);
}

TEST(JsonDecode, Errors) {
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"{} x", "invalid character 'x' after top-level value (line 1, column 4)"},
      // Mismatches say where the value stands: line and column (in
      // characters) of its first byte.
      {" []", "json: cannot unmarshal array into value of type Doc (line 1, column 2)"},
      {R"({"version": "1", "ratio": true})",
       "json: cannot unmarshal string into Doc.version of type int64 (line 1, column 13)"},
      {"{\"items\": [\n  {\"count\":\n     1.5}]}",
       "json: cannot unmarshal number 1.5 into Doc.items.count of type int64 (line 3, column 6)"},
      {"{\"note\": \"\xc3\xa4\xc3\xb6\", \"main\": {\"tags\": \"x\"}}",
       "json: cannot unmarshal string into Doc.main.tags of type list of string "
       "(line 1, column 33)"},
      {R"({"main": {"shade": 1}})",
       "json: cannot unmarshal number into Doc.main.shade of type Color (line 1, column 20)"},
      // A mismatch does not stop the walk, but an error of a text form does.
      {R"({"version": "1", "main": {"shade": "bad"}})", "bad color"},
  };
  for (const Case& c : cases) {
    Doc doc;
    Error err = DecodeJson(c.input, kTypeOf<Doc>, &doc);
    EXPECT_EQ(err.message(), c.error) << c.input;
  }
}

TEST(JsonDecode, SyntaxErrorStoresNothing) {
  Doc doc;
  EXPECT_TRUE(DecodeJson(R"({"version": 9, "items": [})", kTypeOf<Doc>, &doc));
  EXPECT_EQ(doc.Version, 0);
}

TEST(XmlEncode, Layout) {
  Doc doc;
  doc.Version = -3;
  Item& a = doc.Items.emplace_back();
  a.Name = "a \"b\" & c\n\t'<>'\r";
  a.Tags.push_back("t1");
  a.Tags.push_back("t2");
  a.Size = {1000000, "%"};
  doc.Main.Flag = true;
  doc.Main.Shade = Color::kBlue;
  doc.Main.Size = {0.00001, ""};
  doc.Ratio = -0.5;
  EXPECT_EQ(Print(doc),
            "<doc version=\"-3\">\n"
            "    <item name=\"a &#34;b&#34; &amp; c&#xA;&#x9;&#39;&lt;&gt;&#39;&#xD;\">\n"
            "        <count>0</count>\n"
            "        <tag>t1</tag>\n"
            "        <tag>t2</tag>\n"
            "        <size unit=\"%\">1e+06</size>\n"
            "    </item>\n"
            "    <main name=\"\" flag=\"true\">\n"
            "        <count>0</count>\n"
            "        <shade>blue</shade>\n"
            "        <size unit=\"\">1e-05</size>\n"
            "    </main>\n"
            "    <ratio>-0.5</ratio>\n"
            "</doc>\n");
}

TEST(XmlEncode, InvalidCharactersBecomeReplacementCharacters) {
  Doc doc;
  doc.Main.Name = std::string(
      "a\x01"
      "b\xff"
      "c\xEF\xBF\xBE"
      "d\x7f"
      "\xC3\xA9",
      12);
  std::string out = Print(doc);
  EXPECT_NE(out.find("name=\"a\xEF\xBF\xBD"
                     "b\xEF\xBF\xBD"
                     "c\xEF\xBF\xBD"
                     "d\x7f\xC3\xA9\""),
            std::string::npos)
      << out;
}

// A reference for the escaping of ASCII text, one byte at a time.
std::string EscapeAscii(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The lines of an item with the given name, count and one tag, at level 1.
std::string ItemLines(std::string_view name, int64_t count, std::string_view tag) {
  std::string out = "    <item name=\"";
  out.append(name);
  out += "\">\n        <count>" + std::to_string(count) + "</count>\n        <tag>";
  out.append(tag);
  out += "</tag>\n        <size unit=\"\">0</size>\n    </item>\n";
  return out;
}

std::string DocWithItems(std::string_view item_lines) {
  return "<doc version=\"0\">\n" + std::string(item_lines) +
         "    <main name=\"\">\n"
         "        <count>0</count>\n"
         "        <size unit=\"\">0</size>\n"
         "    </main>\n"
         "</doc>\n";
}

// n plain bytes, all different, from the from'th on: a byte copied from
// the wrong place shows.
std::string Letters(size_t from, size_t n) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (size_t k = from; k < from + n; ++k) out += kPlain[k % kPlain.size()];
  return out;
}

// Texts are searched for the bytes to escape in blocks of sixteen, and the
// last block of a text may overlap the one before it or reach past the text
// in the buffer: every position of a special byte within and around the
// first two blocks, and every length of the plain text after it, must come
// out the same as byte by byte.
TEST(XmlEncode, EscapesAtEveryPosition) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"\"", "&#34;"},
      {"'", "&#39;"},
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\t", "&#x9;"},
      {"\n", "&#xA;"},
      {"\r", "&#xD;"},
      {"\x01", "\xEF\xBF\xBD"},
      {"\x1f", "\xEF\xBF\xBD"},
      {" ", " "},
      {"\x7f", "\x7f"},
      {"\xC3\xA9", "\xC3\xA9"},                  // é
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // €
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},          // U+FFFE is not an XML character
      {"\xff", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},  // a sequence cut short by the plain text after it
      {"\x80", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    Doc doc;
    std::string expected;
    for (size_t pos = 0; pos <= 32; ++pos) {
      for (size_t after = 0; after <= 20; ++after) {
        std::string text = Letters(0, pos) + std::string(c.in) + Letters(pos, after);
        std::string want = Letters(0, pos) + std::string(c.out) + Letters(pos, after);
        Item& item = doc.Items.emplace_back();
        item.Name = text;
        item.Count = static_cast<int64_t>(pos) - 16;
        item.Tags.push_back(text);
        expected += ItemLines(want, item.Count, want);
      }
    }
    EXPECT_EQ(Print(doc), DocWithItems(expected))
        << "special text " << testing::PrintToString(c.in);
  }
}

// A document of several buffers: pieces, texts with and without escapes, and
// numbers land across every flush, and one text is longer than the buffer.
TEST(XmlEncode, LongDocumentAcrossFlushes) {
  const int64_t counts[] = {0,   -1,         9,         10,        -99,
                            100, 1234567890, INT64_MAX, INT64_MIN, -1000000000000};
  const std::string_view alphabet = "plain text \xC3\xA9 & <tag> \"quoted\" 'single'\n\t\r\x02 end";
  Doc doc;
  std::string expected;
  for (size_t i = 0; i < 6000; ++i) {
    std::string text;
    for (size_t k = 0; k < i % 131; ++k) text += alphabet[(i + k * 7) % alphabet.size()];
    // Only whole UTF-8 sequences: a lone byte of é is replaced, not kept.
    if (text.find('\xC3') != std::string::npos || text.find('\xA9') != std::string::npos) {
      std::string whole;
      for (char ch : text) {
        if (ch != '\xC3' && ch != '\xA9') whole += ch;
      }
      whole += "\xC3\xA9";
      text = whole;
    }
    Item& item = doc.Items.emplace_back();
    item.Name = text;
    item.Count = counts[i % std::size(counts)];
    item.Tags.push_back(text + "!");
    expected += ItemLines(EscapeAscii(text), item.Count, EscapeAscii(item.Tags[0]));
  }
  std::string huge;
  for (size_t k = 0; k < 700000; ++k)
    huge += k % 1000 == 999 ? '&' : static_cast<char>('a' + k % 26);
  Item& item = doc.Items.emplace_back();
  item.Name = huge;
  item.Tags.push_back(huge.substr(1));
  expected += ItemLines(EscapeAscii(huge), 0, EscapeAscii(huge.substr(1)));
  const std::string out = Print(doc);
  const std::string want = DocWithItems(expected);
  ASSERT_GT(out.size(), 3u * 256 * 1024);
  // The first difference, rather than two texts of megabytes.
  auto [o, w] = std::mismatch(out.begin(), out.end(), want.begin(), want.end());
  const size_t at = static_cast<size_t>(o - out.begin());
  EXPECT_TRUE(o == out.end() && w == want.end())
      << "at byte " << at << ": " << testing::PrintToString(out.substr(at, 40)) << " instead of "
      << testing::PrintToString(want.substr(at, 40));
}

// A record type that holds itself, to reach levels deeper than the
// indentation the writer keeps in one piece.
struct Node {
  int64_t Depth = 0;
  List<Node> Kids;
  static constexpr std::string_view kTypeName = "Node";
  static const Record kRecord;
};
constexpr Field kNodeFields[] = {
    Attr<&Node::Depth>("depth"),
    Elem<&Node::Kids>("node"),
};
const Record Node::kRecord{kTypeName, kNodeFields};

TEST(XmlEncode, DeepLevelsIndentFourSpacesEach) {
  constexpr int kDepth = 40;
  Node root;
  Node* at = &root;
  for (int d = 1; d <= kDepth; ++d) {
    at = &at->Kids.emplace_back();
    at->Depth = d;
  }
  std::string expected = "<Node depth=\"0\">\n";
  for (int d = 1; d < kDepth; ++d) {
    expected += std::string(4 * static_cast<size_t>(d), ' ') + "<node depth=\"" +
                std::to_string(d) + "\">\n";
  }
  expected +=
      std::string(4 * kDepth, ' ') + "<node depth=\"" + std::to_string(kDepth) + "\"></node>\n";
  for (int d = kDepth - 1; d >= 1; --d) {
    expected += std::string(4 * static_cast<size_t>(d), ' ') + "</node>\n";
  }
  expected += "</Node>\n";
  StringWriter w;
  ASSERT_FALSE(WriteXmlDocument(w, kTypeOf<Node>, &root));
  EXPECT_EQ(w.out, expected);
}

TEST(XmlEncode, WriteErrorStopsOutput) {
  class FailingWriter : public Writer {
   public:
    Error Write(std::string_view) override {
      ++calls;
      return Error("disk full");
    }
    int calls = 0;
  } w;
  Doc doc;
  for (int i = 0; i < 5000; ++i) doc.Items.emplace_back().Name = std::string(100, 'x');
  EXPECT_EQ(WriteXmlDocument(w, kTypeOf<Doc>, &doc).message(), "disk full");
  EXPECT_EQ(w.calls, 1);
}

// A long list is written in blocks, every second one encoded on another
// thread: the bytes are those of one thread, whatever the length (whole
// blocks, a last block cut short, an odd count of blocks) and the nesting.
// Blocks of 64 entries, from 4 blocks on, one encoder per processor: below
// the split, at it, with a last block of one entry, and long lists.
TEST(XmlEncode, LongListsPrintAlikeOnOneProcessorAndOnFour) {
  platform::Workers& workers = platform::Workers::Shared();
  for (size_t n : {192, 193, 256, 257, 383, 384, 385, 1000, 3000}) {
    Doc doc;
    for (size_t i = 0; i < n; ++i) {
      Item& item = doc.Items.emplace_back();
      item.Name = std::to_string(i);
      item.Count = static_cast<int64_t>(i);
      item.Tags.push_back(std::string(i % 7, '&'));
      item.Note.assign(i % 3 == 0 ? 1 : 0, '<');
    }
    for (size_t i = 0; i < n; ++i) doc.Main.Tags.push_back(std::to_string(i));
    platform::SetUsableProcessorsForTesting(1);
    const std::string one = Print(doc);
    platform::SetUsableProcessorsForTesting(4);
    const size_t helpers_before = workers.background_runs();
    const std::string four = Print(doc);
    platform::SetUsableProcessorsForTesting(0);
    EXPECT_TRUE(one == four) << n;
    // Split from 4 blocks on (the lists of Main's tags and of the items).
    if (n > 192 && platform::ThreadsBuilt()) {
      EXPECT_GT(workers.background_runs(), helpers_before) << n;
    }
  }
}

TEST(XmlEncode, RoundTrip) {
  const char* doc_text =
      "<doc version=\"7\">\n"
      "    <item name=\"&#xA;x\">\n"
      "        <count>-9223372036854775808</count>\n"
      "        <shade>blue</shade>\n"
      "        <tag></tag>\n"
      "        <size unit=\"GiB\">0.1</size>\n"
      "    </item>\n"
      "    <main name=\"\">\n"
      "        <count>0</count>\n"
      "        <size unit=\"\">0</size>\n"
      "    </main>\n"
      "    <ratio>NaN</ratio>\n"
      "</doc>\n";
  Doc doc;
  ASSERT_FALSE(DecodeXml(doc_text, doc));
  EXPECT_EQ(Print(doc), doc_text);
}

}  // namespace
}  // namespace qm::schema
