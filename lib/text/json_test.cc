/*
 * Checks the JSON validator and the cursor against tables of texts with known results. One list of
 * valid and one of rejected documents feed both Validate and HeadError, so a text added to either
 * is also tried cut short at many lengths. The cursor tests mostly run Validate first, because a
 * Cursor promises no particular results on other text; Compact then drives it through a whole
 * document and gives a string to compare. Loops over lengths from 0 to 40 move a special byte or a
 * run of white space across the 16-byte blocks that the scans work in.
 */
#include "lib/text/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::text::json {
namespace {

using namespace std::string_literals;

// Repeats open and close as they stand, so close must undo exactly one open: Nested(2, "{\"a\":[",
// "", "]}") gives {"a":[{"a":[]}]}. That pair adds two levels per repetition, so 5000 of them
// reach the limit of 10000.
std::string Nested(int levels, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

// Built on the first call and kept for the whole run, so the reference stays good in both tests
// that use it. The two Nested entries stand exactly at the depth limit, which must still pass.
const std::vector<std::string>& ValidDocuments() {
  static const std::vector<std::string> docs = {
      "{}",
      "[]",
      " \t\r\n{ } \t\r\n",
      "0",
      "-0",
      "123",
      "-0.5e+10",
      "1E-2",
      "10.25E7",
      "\"\"",
      "true",
      "false",
      "null",
      R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\u0000")",
      "\"bytes \xff\xfe\xc3 kept\"",  // no UTF-8 check inside strings
      "\"\x7f\"",
      R"({"a":[1,{"b":null}],"c":"d","":{"e":[[],{}]}})",
      " [ 1 , \"x\" , true , false , null , { \"k\" : -1.5e-3 } ] ",
      Nested(10000, "[", "", "]"),
      Nested(5000, "{\"a\":[", "", "]}"),
  };
  return docs;
}

TEST(JsonValidate, AcceptsValidDocuments) {
  for (const std::string& doc : ValidDocuments()) {
    EXPECT_FALSE(Validate(doc)) << doc.substr(0, 80) << ": " << Validate(doc).message();
  }
}

// The message leaves out the " (line L, column C)" ending; a test that compares with it has to cut
// that off first.
struct Rejected {
  std::string doc;
  std::string message;
};

// Entries with a NUL need the s suffix: "\0"s is one byte long, while a plain "\0" would become an
// empty string. A byte of 0x80 or more is expected as the character with that code point, so 0xC3
// appears in the message as U+00C3, the bytes C3 83. A number or literal cut short is expected to
// fail as if a space came next, as "-" does. The unclosed run of 20000 brackets must fail on depth
// before the missing end matters.
const std::vector<Rejected>& RejectedDocuments() {
  static const std::vector<Rejected> docs = {
      {"", "unexpected end of JSON input"},
      {" \t\r\n", "unexpected end of JSON input"},
      {"[", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"{\"a\":1", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\v1", "invalid character '\\v' looking for beginning of value"},
      {"\f", "invalid character '\\f' looking for beginning of value"},
      {"\0"s, "invalid character '\\x00' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {"[\x80]", "invalid character '\\u0080' looking for beginning of value"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\",1}", "invalid character ',' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1}", "invalid character '}' after array element"},
      {"[01]", "invalid character '1' after array element"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\U0041\"", "invalid character 'U' in string escape code"},
      {"\"\\'\"", "invalid character '\\'' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"\\u12\"", "invalid character '\"' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"-", "invalid character ' ' in numeric literal"},
      {"[-]", "invalid character ']' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"[1E-]", "invalid character ']' in exponent of numeric literal"},
      {"tRue", "invalid character 'R' in literal true (expecting 'r')"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"[trUe]", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"fxlse", "invalid character 'x' in literal false (expecting 'a')"},
      {"nul", "invalid character ' ' in literal null (expecting 'l')"},
      {"nUll", "invalid character 'U' in literal null (expecting 'u')"},
      {"{\"a\":1}x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"truex", "invalid character 'x' after top-level value"},
      {"[]]", "invalid character ']' after top-level value"},
      {"{} {}", "invalid character '{' after top-level value"},
      {"null\x7f", "invalid character '\\x7f' after top-level value"},
      {"\"\"\xe2", "invalid character '\xc3\xa2' after top-level value"},
      {"1\0"s, "invalid character '\\x00' after top-level value"},
      {Nested(10001, "[", "", "]"), "exceeded max depth"},
      {Nested(5001, "{\"a\":[", "", "]}"), "exceeded max depth"},
      {Nested(20000, "[", "", ""), "exceeded max depth"},
  };
  return docs;
}

TEST(JsonValidate, RejectsWithMessages) {
  for (const Rejected& c : RejectedDocuments()) {
    Error err = Validate(c.doc);
    EXPECT_TRUE(err) << c.doc.substr(0, 80);
    // The reason, without where it stands (checked below).
    std::string reason = err.message();
    // The end-of-input and depth errors carry no position, so rfind finds nothing there and the
    // text is compared whole.
    if (size_t at = reason.rfind(" (line "); at != std::string::npos) reason.erase(at);
    EXPECT_EQ(reason, c.message) << c.doc.substr(0, 80);
  }
}

// A head of a text gives the whole text's error or none: never an error
// that the rest of the text would not give (a head that ends inside a
// number, a literal, a string or an escape is only cut short).
TEST(JsonHeadError, GivesTheWholeTextsErrorOrNone) {
  // Calls each with heads from the empty one up to, but not including, the whole document.
  // Checking every head of a long text would cost quadratic time, so those go in steps of 97: a
  // document of 20000 bytes gives 207 heads instead of 20000.
  auto heads = [](const std::string& doc, auto&& each) {
    const size_t step = doc.size() > 1000 ? 97 : 1;
    for (size_t n = 0; n < doc.size(); n += step) each(std::string_view(doc).substr(0, n));
  };
  for (const std::string& doc : ValidDocuments()) {
    heads(doc, [&](std::string_view head) {
      EXPECT_FALSE(HeadError(head)) << head.substr(0, 80) << ": " << HeadError(head).message();
    });
  }
  for (const Rejected& c : RejectedDocuments()) {
    // Kept with its position, so a head must agree on line and column as well as on the reason.
    const std::string whole = Validate(c.doc).message();
    heads(c.doc, [&](std::string_view head) {
      // A head without an error passes here, since it may just stop before the offending
      // character; the check after the loop makes sure the error is found in the end.
      if (Error err = HeadError(head)) {
        EXPECT_EQ(err.message(), whole) << head.substr(0, 80);
      }
    });
    // With one more byte after it, a head holds the offending character (a
    // text that ends early is judged as if a space followed): its error is
    // found, unless the text only ended too soon.
    Error err = HeadError(c.doc + " ");
    // An added space completes nothing: "[1, " still waits for a value and "\"abc " is still
    // inside its string, so HeadError has to stay silent. A depth error takes the other branch,
    // because it shows without the end of the text.
    if (c.message == "unexpected end of JSON input") {
      EXPECT_FALSE(err) << c.doc.substr(0, 80);
    } else {
      EXPECT_EQ(err.message(), whole) << c.doc.substr(0, 80);
    }
  }
  // A long run of NUL bytes must be judged by its length and not as a C string, and the error
  // belongs to the first byte.
  EXPECT_EQ(HeadError(std::string(4096, '\0')).message(),
            "invalid character '\\x00' looking for beginning of value (line 1, column 1)");
  EXPECT_EQ(HeadError("  \n <?xml").message(),
            "invalid character '<' looking for beginning of value (line 2, column 2)");
}

TEST(JsonValidate, SaysWhereTheOffendingCharacterStands) {
  // Here the message includes the position. In the third case the two-byte letters count as one
  // column each, so the ']' after tru stands in column 11, though it is the 13th byte.
  struct Case {
    std::string doc;
    std::string message;
  } cases[] = {
      {"x", "invalid character 'x' looking for beginning of value (line 1, column 1)"},
      {"{\n  \"a\": 1;\n}", "invalid character ';' after object key:value pair (line 2, column 9)"},
      {"[\"\xc3\xa4\xc3\xb6\", tru]",
       "invalid character ']' in literal true (expecting 'e') (line 1, column 11)"},
      {"[1,\n\n  -]", "invalid character ']' in numeric literal (line 3, column 4)"},
      {"{} x", "invalid character 'x' after top-level value (line 1, column 4)"},
      // The end of the input and the depth limit keep their own texts.
      {"{\"a\":", "unexpected end of JSON input"},
      {std::string(10001, '['), "exceeded max depth"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Validate(c.doc).message(), c.message) << c.doc.substr(0, 40);
  }
}

// White space of every length up to past two blocks of 16 bytes, made of
// all four white-space characters in turn (or only of those on one line).
std::string Space(size_t n, bool one_line = false) {
  // A newline would restart the column count, so the one-line form leaves out '\r' and '\n' and a
  // caller can add n to a column. Space(5) is " \t\r\n " and Space(3, true) is " \t ".
  const std::string_view chars = one_line ? " \t" : " \t\r\n";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += chars[i % chars.size()];
  return s;
}

// The string and white-space scans look at 16 bytes at a time and at the
// rest one by one: whatever ends a run must be found at every offset in a
// block, and at every distance from the end of the input.
TEST(JsonValidate, FindsWhatEndsAStringAtEveryOffset) {
  // The leading spaces move the start of the string through every offset of a 16-byte block, while
  // p below moves the special byte within the string.
  for (size_t lead = 0; lead <= 16; ++lead) {
    const std::string before = std::string(lead, ' ') + "[\"";
    for (size_t p = 0; p <= 40; ++p) {
      const std::string plain(p, 'x');
      // Shrinks as plain grows, so that both together are 40 bytes: a special byte far into the
      // string is also close to its end, which tries the byte-by-byte rest of a scan.
      const std::string tail(40 - p, 'y');
      // The last entry holds bytes of 0x80 and above and 0x7f, all allowed in a string. Where char
      // is signed, the high bytes compare as less than ' ', so a scan for control characters must
      // not take them for such.
      const std::string valid[] = {
          before + plain + "\"]",
          before + plain + "\\n" + tail + "\"]",
          before + plain + "\\\"" + tail + "\"]",
          before + plain + "\\u00e9\"]",
          before + plain + "\xc3\xa9\xff\x80 \x7f" + tail + "\"]",
      };
      for (const std::string& doc : valid) {
        EXPECT_FALSE(Validate(doc)) << doc << ": " << Validate(doc).message();
      }
      // The spaces, the bracket and the quote fill lead + 2 columns and plain fills p more. With
      // lead 2 and p 5, the x's stand in columns 5 to 9 and the control character in column 10.
      const std::string column = std::to_string(lead + 3 + p);
      EXPECT_EQ(Validate(before + plain + "\x1f" + tail + "\"]").message(),
                "invalid character '\\x1f' in string literal (line 1, column " + column + ")");
      // Here the control character is the last byte of the input, so it must be reported rather
      // than the missing closing quote.
      EXPECT_EQ(Validate(before + plain + "\x01").message(),
                "invalid character '\\x01' in string literal (line 1, column " + column + ")");
      // The error names the character after the backslash, hence one column more than for a
      // control character at the same place.
      EXPECT_EQ(Validate(before + plain + "\\q" + tail + "\"]").message(),
                "invalid character 'q' in string escape code (line 1, column " +
                    std::to_string(lead + 4 + p) + ")");
      EXPECT_EQ(Validate(before + plain).message(), "unexpected end of JSON input");
    }
  }
}

TEST(JsonValidate, SkipsWhiteSpaceOfEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    const std::string ws = Space(n);
    // White space goes in at each place where the grammar allows it, before and after the whole
    // value too.
    const std::string doc = ws + "{" + ws + "\"a\"" + ws + ":" + ws + "[" + ws + "1" + ws + "," +
                            ws + "{" + ws + "}" + ws + "]" + ws + "," + ws + "\"b\"" + ws + ":" +
                            ws + "true" + ws + "}" + ws;
    EXPECT_FALSE(Validate(doc)) << n << ": " << Validate(doc).message();

    // A control character that is not white space, right after a run.
    const std::string line = Space(n, true);
    // "[1," fills three columns and the run n more, so the '\v' stands in column n + 4. It is
    // white space to C's isspace but not to JSON.
    const std::string column = std::to_string(n + 4);
    EXPECT_EQ(
        Validate("[1," + line + "\v2]").message(),
        "invalid character '\\v' looking for beginning of value (line 1, column " + column + ")");
    // The text before the run, {"":, is four columns long, hence n + 5.
    EXPECT_EQ(Validate("{\"\":" + line + "\x01}").message(),
              "invalid character '\\x01' looking for beginning of value (line 1, column " +
                  std::to_string(n + 5) + ")");
    // The run reaches the end of the input, so the scan has to stop there without finding any
    // other byte.
    EXPECT_EQ(Validate("[1," + line).message(), "unexpected end of JSON input");
    EXPECT_EQ(Validate("{\"a\"" + line + "\x1f").message(),
              "invalid character '\\x1f' after object key (line 1, column " +
                  std::to_string(n + 5) + ")");
  }
}

TEST(JsonKindName, NamesEveryKind) {
  EXPECT_EQ(KindName(Kind::kObject), "object");
  EXPECT_EQ(KindName(Kind::kArray), "array");
  EXPECT_EQ(KindName(Kind::kString), "string");
  EXPECT_EQ(KindName(Kind::kNumber), "number");
  EXPECT_EQ(KindName(Kind::kTrue), "bool");
  EXPECT_EQ(KindName(Kind::kFalse), "bool");
  EXPECT_EQ(KindName(Kind::kNull), "null");
}

// Writes the document back without white space by walking it with a cursor,
// with a stack of its own so that deep documents need no recursion here
// either. Strings are written raw between quotes.
std::string Compact(std::string_view doc) {
  Cursor cur(doc);
  std::string out;
  std::string s;
  // open and first are parallel stacks with one entry per container still open; they must be
  // pushed and popped together.
  std::vector<char> open;
  // True until the container's first member is written, which decides whether a comma goes before
  // the next one.
  std::vector<bool> first;
  // True when the cursor stands before a value. It is cleared as soon as that value is taken up,
  // so the rest of the loop deals with the container around it.
  bool at_value = true;
  while (true) {
    if (at_value) {
      at_value = false;
      switch (cur.Peek()) {
        case Kind::kObject:
          cur.EnterObject();
          out += '{';
          open.push_back('{');
          first.push_back(true);
          break;
        case Kind::kArray:
          cur.EnterArray();
          out += '[';
          open.push_back('[');
          first.push_back(true);
          break;
        case Kind::kString:
          cur.ReadString(s);
          // The text is unescaped and not escaped again, so the output need not be JSON: a string
          // holding one quote comes out as three quotes in a row.
          out += '"' + s + '"';
          break;
        case Kind::kNumber:
          out += cur.ReadNumber();
          break;
        case Kind::kTrue:
        case Kind::kFalse:
        case Kind::kNull:
          // Peek must come before ReadLiteral, which moves on and returns nothing. Both true and
          // false are written as "bool", so expected texts have to say that too.
          out += KindName(cur.Peek());
          cur.ReadLiteral();
          break;
      }
    }
    // With no container open, the value just read was the top-level one; whatever follows it is
    // not looked at.
    if (open.empty()) break;
    // A false result means that the closing bracket is already consumed, so only the stacks and
    // the output are left to update.
    const bool more = open.back() == '{' ? cur.NextKey(s) : cur.NextElement();
    if (!more) {
      out += open.back() == '{' ? '}' : ']';
      open.pop_back();
      first.pop_back();
      // The closed container was itself a value of its parent, so at_value stays false and the
      // next round asks the parent for its next member, or stops when there is none.
      continue;
    }
    if (!first.back()) out += ',';
    first.back() = false;
    if (open.back() == '{') out += '"' + s + "\":";
    at_value = true;
  }
  return out;
}

TEST(JsonCursor, WalksNestedValues) {
  // compact is in the form Compact writes, with "bool" for true and false and strings left
  // unescaped.
  struct Case {
    std::string doc;
    std::string compact;
  };
  const Case cases[] = {
      {" 42 ", "42"},
      {"-0.5E+3", "-0.5E+3"},
      {" \"s\" ", "\"s\""},
      {"true", "bool"},
      {"null", "null"},
      {"[ ]", "[]"},
      {" { } ", "{}"},
      {"[1, -2.5e3 ,true,false,null,\"x\"]", "[1,-2.5e3,bool,bool,null,\"x\"]"},
      {"{ \"a\" : { \"b\" : [ [ ] , { } , [ 1 ] ] } ,\n\t\"c\":\r\n\"d\" }",
       "{\"a\":{\"b\":[[],{},[1]]},\"c\":\"d\"}"},
      {"{\"k\\u0065y\":\"v\\/\"}", "{\"key\":\"v/\"}"},
      {"[\"]\",\"}\",\"\\\"\",\"[{\"]", "[\"]\",\"}\",\"\"\",\"[{\"]"},
      // 9000 and 10000 levels.
      {Nested(4500, "{\"a\":[", "", "]}"), Nested(4500, "{\"a\":[", "", "]}")},
      {Nested(10000, "[", "", "]"), Nested(10000, "[", "", "]")},
  };
  for (const Case& c : cases) {
    // An assertion and not an expectation, because walking a text that failed Validate has no
    // defined result to compare.
    ASSERT_FALSE(Validate(c.doc)) << c.doc.substr(0, 80);
    EXPECT_EQ(Compact(c.doc), c.compact) << c.doc.substr(0, 80);
  }
}

TEST(JsonCursor, SkipsValuesOfEveryKind) {
  // 9001 levels, with brackets and escaped quotes inside strings.
  const std::string deep = Nested(4500, "[{\"x\":\"]}\\\"\",\"y\":", "[]", "}]");
  // The value of "s" is an escaped backslash, an escaped quote and a brace, so a skip that
  // misreads either escape would end the string at the wrong quote. The object around deep makes
  // 9002 levels, still under the limit.
  const std::string doc = "{\"skip\": {\"a\":[1,{\"b\":\"]}\"}],\"c\":{}}, \"deep\": " + deep +
                          ", \"s\": \"\\\\\\\"}\", \"n\": -1e5, \"t\": true, \"f\": false," +
                          " \"z\": null, \"keep\": 7}";
  ASSERT_FALSE(Validate(doc)) << Validate(doc).message();

  Cursor cur(doc);
  std::string key;
  std::vector<std::string> skipped;
  cur.EnterObject();
  while (cur.NextKey(key)) {
    if (key == "keep") {
      EXPECT_EQ(cur.ReadNumber(), "7");
    } else {
      // Recording the keys shows that each Skip ended exactly behind its value: a skip that
      // stopped too early could bring up an inner key such as "a" or "x".
      skipped.push_back(key);
      cur.Skip();
    }
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"skip", "deep", "s", "n", "t", "f", "z"}));
  EXPECT_FALSE(cur.NextKey(key));  // nothing left after the closing brace

  // The same inside an array, and a whole document skipped at once.
  const std::string list = "[ \"x\\\"]\" , 1e5 , true , null , [ ] , {} , " + deep + " ]";
  ASSERT_FALSE(Validate(list));
  Cursor elements(list);
  elements.EnterArray();
  int count = 0;
  while (elements.NextElement()) {
    elements.Skip();
    ++count;
  }
  // Only the outer elements count: the string, the number, two literals, the empty array, the
  // empty object and deep.
  EXPECT_EQ(count, 7);

  const std::string wrapped = "[" + deep + ",1] ";
  Cursor whole(wrapped);
  whole.Skip();
  whole.EnterArray();  // nothing left: must not move or fail
  EXPECT_FALSE(whole.NextElement());
}

TEST(JsonCursor, ReadStringUnescapes) {
  struct Case {
    std::string literal;
    std::string value;
  };
  // The UTF-8 form of U+FFFD. It is expected once for each bad byte, not once per broken sequence:
  // E2 82 gives two and the encoded surrogate ED A0 80 gives three.
  const std::string fffd = "\xef\xbf\xbd";
  // A pair is joined as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): for D83D and DE00 that
  // is 0x1F600, the bytes F0 9F 98 80. Some literals are split in two because a \x escape takes in
  // every hex digit that follows, so "\xff" and "b" must not touch.
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain text")", "plain text"},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("a\u00e9\u0041\u20AC")",
       "a\xc3\xa9"
       "A\xe2\x82\xac"},
      {R"("\u0000")", "\0"s},
      // Surrogate pairs are joined; a half on its own becomes U+FFFD and the
      // escape after it is read by itself.
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uD83D\uDE00!")", "\xf0\x9f\x98\x80!"},
      {R"("\udbff\udfff")", "\xf4\x8f\xbf\xbf"},
      {R"("\ud83dx")", fffd + "x"},
      {R"("\ud83d")", fffd},
      {R"("\ude00\ud83d")", fffd + fffd},
      {R"("\ud83d\ud83d\ude00")", fffd + "\xf0\x9f\x98\x80"},
      {R"("\ud83d\u0041")", fffd + "A"},
      {R"("\ud83d\n")", fffd + "\n"},
      {R"("\uDE00\uD83D")", fffd + fffd},
      // Each byte that does not start a valid sequence becomes U+FFFD.
      {"\"a\xff"
       "b\"",
       "a" + fffd + "b"},
      {"\"\xe2\x82\"", fffd + fffd},
      {"\"\xc0\xaf\"", fffd + fffd},
      {"\"\xed\xa0\x80\"", fffd + fffd + fffd},
      {"\"\xf4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"\"\xef\xbf\xbd\"", fffd},
      {"\"\x80\xc3\xa9\\n\xc3\"", fffd + "\xc3\xa9\n" + fffd},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(Validate(c.literal)) << c.literal;
    Cursor cur(c.literal);
    // Old contents show that ReadString replaces the string and does not append to it.
    std::string out = "previous contents";
    cur.ReadString(out);
    EXPECT_EQ(out, c.value) << c.literal;
  }
}

// A string is read in place when nothing in it needs changing; anything that
// does, at any offset of a 16-byte block, sends it to the unescaping loop.
TEST(JsonCursor, ReadsStringsWithSpecialsAtEveryOffset) {
  // in_place says whether ReadStringView is to return a view of the document itself, which holds
  // only when the text needs no change; valid multi-byte characters qualify.
  struct Special {
    std::string literal;
    std::string value;
    bool in_place;
  };
  const std::string fffd = "\xef\xbf\xbd";
  const Special specials[] = {
      {"", "", true},
      {"\xc3\xa9", "\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},
      {"\\n", "\n", false},
      {"\\\"", "\"", false},
      {"\\\\", "\\", false},
      {"\\u00e9", "\xc3\xa9", false},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80", false},
      {"\xff", fffd, false},
      {"\xe2\x82", fffd + fffd, false},
  };
  for (size_t p = 0; p <= 40; ++p) {
    // The tail sets how far the closing quote is from the special text: right behind it, or just
    // below, at and just above one block.
    for (size_t q : {0, 1, 15, 16, 17}) {
      for (const Special& sp : specials) {
        const std::string plain(p, 'a');
        const std::string tail(q, 'z');
        const std::string doc = "[\"" + plain + sp.literal + tail + "\",1]";
        const std::string want = plain + sp.value + tail;
        ASSERT_FALSE(Validate(doc)) << doc;

        Cursor cur(doc);
        cur.EnterArray();
        ASSERT_TRUE(cur.NextElement());
        std::string scratch = "previous contents";
        const std::string_view got = cur.ReadStringView(scratch);
        EXPECT_EQ(got, want) << doc;
        // Tells by address where the view points: inside doc when nothing was copied, otherwise
        // into scratch.
        const bool in_input = got.data() >= doc.data() && got.data() <= doc.data() + doc.size();
        EXPECT_EQ(in_input, sp.in_place) << doc;
        // The cursor stands after the closing quote.
        ASSERT_TRUE(cur.NextElement()) << doc;
        EXPECT_EQ(cur.ReadNumber(), "1") << doc;

        // A cursor has already moved past the string, so the copying read starts over with a new
        // one.
        Cursor again(doc);
        again.EnterArray();
        ASSERT_TRUE(again.NextElement());
        std::string out = "previous contents";
        again.ReadString(out);
        EXPECT_EQ(out, want) << doc;

        // The same text as a key.
        const std::string object = "{\"" + plain + sp.literal + tail + "\":1}";
        Cursor keys(object);
        keys.EnterObject();
        std::string_view key;
        // This reuses scratch, which ends the life of got if it was a view of it; got must not be
        // used from here on.
        ASSERT_TRUE(keys.NextKey(key, scratch)) << object;
        EXPECT_EQ(key, want) << object;
        EXPECT_EQ(keys.ReadNumber(), "1") << object;
      }
    }
  }
}

TEST(JsonCursor, SkipsWhiteSpaceOfEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    const std::string ws = Space(n);
    const std::string doc = ws + "[" + ws + "1" + ws + "," + ws + "{" + ws + "\"k\"" + ws + ":" +
                            ws + "\"v\"" + ws + "," + ws + "\"n\"" + ws + ":" + ws + "null" + ws +
                            "}" + ws + "," + ws + "[" + ws + "]" + ws + "]" + ws;
    ASSERT_FALSE(Validate(doc)) << n;
    // The expected text is the same for every n, since white space between tokens must leave no
    // trace.
    EXPECT_EQ(Compact(doc), "[1,{\"k\":\"v\",\"n\":null},[]]") << n;
  }
}

TEST(JsonCursor, KeysAreUnescapedAndValuesFollow) {
  const std::string doc = R"({"a\"b": "x", "\u00e9": ["y"], "": {}})";
  ASSERT_FALSE(Validate(doc));
  Cursor cur(doc);
  std::string key;
  std::string value;
  EXPECT_EQ(cur.Peek(), Kind::kObject);
  cur.EnterObject();
  ASSERT_TRUE(cur.NextKey(key));
  EXPECT_EQ(key, "a\"b");
  EXPECT_EQ(cur.Peek(), Kind::kString);
  cur.ReadString(value);
  EXPECT_EQ(value, "x");
  ASSERT_TRUE(cur.NextKey(key));
  EXPECT_EQ(key, "\xc3\xa9");
  EXPECT_EQ(cur.Peek(), Kind::kArray);
  cur.EnterArray();
  ASSERT_TRUE(cur.NextElement());
  cur.ReadString(value);
  EXPECT_EQ(value, "y");
  // The false result matters for the walk too: it consumes the "]", without which NextKey on the
  // outer object would not stand behind the value.
  EXPECT_FALSE(cur.NextElement());
  ASSERT_TRUE(cur.NextKey(key));
  EXPECT_EQ(key, "");
  cur.EnterObject();
  EXPECT_FALSE(cur.NextKey(key));
  // The first false result closed the inner empty object, this one closes the outer; the cursor
  // keeps no record of which container it is in.
  EXPECT_FALSE(cur.NextKey(key));
}

TEST(JsonCursor, EndsOnTextThatDidNotValidate) {
  // Nothing is promised about the results, only that walking ends.
  const std::string cases[] = {
      "",    "{",  "[",    "{\"a", "\"\\",    "[1,",          "{\"a\":}", "{1:2}",
      "{]",  "[:", "}",    "]]]",  "\"\\u12", "\"\\ud83d\\u", "[\"\xff",  "{\"a\":[{\"b\":",
      "tru", "f",  "\x80",
  };
  for (const std::string& doc : cases) {
    // Keeps the list honest: a text that passes Validate would belong in another test.
    EXPECT_TRUE(Validate(doc)) << doc;
    // The result is dropped, as only returning counts. For the empty text Peek reports kNumber,
    // its default for the NUL that Current gives at the end, so even ReadNumber is called with
    // nothing to read.
    Compact(doc);
    Cursor cur(doc);
    cur.Skip();
    std::string s;
    Cursor strings(doc);
    // Called whatever the text begins with, so it also has to return where there is no opening
    // quote or no closing one.
    strings.ReadString(s);
  }
}

}  // namespace
}  // namespace qm::text::json
