/*
 * Renders the tokenizer's output as one-line strings and compares them with expected strings, so
 * that tokens, their order and the error that ends them are checked in one comparison. The tables
 * of documents go through ExpectTokens, which calls Tokens for the document held whole and
 * streamed, with and without the plain-text shortcut. Tokens drives Next until the end token or
 * the first error, with AppendName and AppendText writing the parts. What a rendering cannot show,
 * such as nesting depth, where views point, very large input and the cost of rescanning, is tested
 * on a Tokenizer directly. The character ranges and AppendText have tables of their own.
 */
#include "lib/text/xml_tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lib/text/xml_chars.h"
#include "tests/support/piece_source.h"

namespace qm::text::xml {
namespace {

using testsupport::PieceSource;

// The braces show where the name was split: x:a renders as {x}a, while :d, whose colon is at an
// end and so does not split it, renders as :d. Printing prefix, colon and local part would make a
// wrong split look the same as a right one.
void AppendName(std::string& out, const Name& n) {
  if (!n.prefix.empty()) out.append("{").append(n.prefix).append("}");
  out.append(n.local);
}

// AppendText adds to what its output already holds, so decoding starts from a fresh string.
std::string Decoded(const RawText& t) {
  std::string out;
  AppendText(t, out);
  return out;
}

// Renders the tokens of a document in one line: <name attr="value">,
// </name>, T"text", C"cdata", END, or ERR: message at the first error. Prefixed
// names show as {prefix}local; a * marks text that is not plain. With a piece
// size the document is streamed in pieces of that many bytes; with shortcut,
// every start token is followed by a try of the plain-text shortcut, whose
// text and end token must render as Next's would.
std::string Tokens(std::string_view doc, size_t piece = 0, bool shortcut = false) {
  // Declared before the tokenizer, which keeps a pointer to it when streaming, so that it is
  // destroyed after it. With piece 0 the tokenizer reads doc directly and the source stays unused.
  PieceSource source(doc, piece);
  // Both arms make a temporary of the same type, so tz is built in place by whichever constructor
  // is chosen, without a copy or move.
  Tokenizer tz = piece == 0 ? Tokenizer(doc) : Tokenizer(source);
  Token tok;
  std::string out;
  // A tokenizer that stopped making progress would fail the comparison with "(no end)" instead of
  // hanging the test. The documents rendered here give far fewer than 1000 tokens.
  for (int i = 0; i < 1000; ++i) {
    // The separator goes in before the next token is known, so an error or END is set off like any
    // token: "<a> ERR: ...". The first token gets none, and empty input renders as just "END".
    if (!out.empty()) out.push_back(' ');
    // An Error tests true when it holds a failure. Returning here keeps the tokens read before the
    // error in the result, and Next is not called again after it.
    if (Error err = tz.Next(tok)) return out.append("ERR: ").append(err.message());
    switch (tok.kind) {
      case TokenKind::kStartElement:
        out.push_back('<');
        AppendName(out, tok.name);
        for (const Attr& a : tok.attrs) {
          out.push_back(' ');
          AppendName(out, a.name);
          // The star puts the plain flag into the comparison as well as the decoded text. A value
          // holding 1, CR LF, 2 gives x*= because a carriage return has to be decoded, while a
          // value with a tab or line feed gives x= without a star.
          out.append(a.value.plain ? "=\"" : "*=\"");
          AppendText(a.value, out);
          out.push_back('"');
        }
        out.push_back('>');
        // Tried straight after the start token, the one place where the shortcut may be called.
        // When it returns false it has read nothing, and the next round gets the same content from
        // Next. When it returns true the end tag has been read too, so both the text and the end
        // element are written here.
        if (std::string_view text; shortcut && tz.NextPlainTextAndEnd(text)) {
          // Next gives no character data token for an element without content, so empty text must
          // leave no T"" behind: <a></a> renders as "<a> </a>" either way.
          if (!text.empty()) out.append(" T\"").append(text).append("\"");
          out.append(" </");
          // The shortcut hands back just the text. The name comes from the start token, whose
          // views stay valid until the next call of Next.
          AppendName(out, tok.name);
          out.push_back('>');
        }
        break;
      case TokenKind::kEndElement:
        out.append("</");
        AppendName(out, tok.name);
        out.push_back('>');
        break;
      case TokenKind::kCharData:
        // T and C keep a text run apart from a CDATA section, which may hold the same characters
        // but comes as its own token even when empty.
        out.append(tok.text.cdata ? "C" : "T").append(tok.text.plain ? "\"" : "*\"");
        AppendText(tok.text, out);
        out.push_back('"');
        break;
      case TokenKind::kEnd:
        return out.append("END");
    }
  }
  return out.append("(no end)");
}

// The documents and expectations are views, not C strings, because some documents hold NUL bytes;
// a length taken from a terminator would cut them short. The label what is printed with a failure.
struct Case {
  const char* what;
  std::string_view doc;
  std::string_view want;
};

// A document gives the same tokens and errors whether it is held whole or
// streamed, however the pieces cut its markup, names, references and UTF-8
// sequences.
void ExpectTokens(const Case& c) {
  // The whole document is the plainest way to read it, so it is checked first. The checks are
  // EXPECT, so one failing way still lets the others run, and the pattern of failures shows
  // whether streaming or the shortcut is at fault.
  EXPECT_EQ(Tokens(c.doc), c.want) << c.what;
  EXPECT_EQ(Tokens(c.doc, 0, true), c.want) << c.what << " (shortcut)";
  // With the two runs above, this makes twelve renderings of each case. Pieces of 1 end at each
  // byte, and the other sizes cut at varying places: pieces of 5 split <a>&amp; into "<a>&a" and
  // "mp;", in the middle of the reference.
  for (size_t piece : {1, 2, 3, 5, 8}) {
    EXPECT_EQ(Tokens(c.doc, piece), c.want) << c.what << " (pieces of " << piece << ")";
    EXPECT_EQ(Tokens(c.doc, piece, true), c.want)
        << c.what << " (pieces of " << piece << ", shortcut)";
  }
}

// String literals with embedded NUL bytes need their length spelled out.
using namespace std::string_view_literals;

// The reader and the writer share this one list of allowed characters; each
// edge of each range is pinned here.
TEST(XmlCharTest, RangeEdges) {
  // The value is a char32_t so that the table can also hold numbers past the last Unicode
  // character, 0x10FFFF.
  struct Edge {
    char32_t rune;
    bool allowed;
  };
  // Most entries are neighbours on the two sides of a border: 0xD7FF is allowed and 0xD800 is not,
  // 0xDFFF is not and 0xE000 is. An off-by-one in a range therefore fails at least one entry. 0x7F
  // is a control character that XML 1.0 still allows, and 0xFFFFFFFF is the largest value a 32-bit
  // argument can carry.
  const Edge edges[] = {
      {0x00, false},     {0x08, false},       {'\t', true},    {'\n', true},    {0x0B, false},
      {0x0C, false},     {'\r', true},        {0x0E, false},   {0x1F, false},   {0x20, true},
      {0x7F, true},      {0xD7FF, true},      {0xD800, false}, {0xDFFF, false}, {0xE000, true},
      {0xFFFD, true},    {0xFFFE, false},     {0xFFFF, false}, {0x10000, true}, {0x10FFFF, true},
      {0x110000, false}, {0xFFFFFFFF, false},
  };
  for (const Edge& e : edges) {
    // The cast hands the stream a plain integer, so that std::hex shows a failing value as, say,
    // d800.
    EXPECT_EQ(IsXmlChar(e.rune), e.allowed) << std::hex << static_cast<uint32_t>(e.rune);
  }
}

// Well-formed input, apart from the last case, which shows that text is still delivered before the
// end of input is reported as an error.
TEST(XmlTokenizerTest, Documents) {
  // Some expectations are easy to misread. In <![CDATA[<&amp;]]]]> the section ends at the first
  // "]]>", so two of the four brackets belong to the text and the token is C"<&amp;]]". A comment
  // or instruction gives no token but still splits the text around it: 1, 2 and 3 come as three
  // runs. Literal carriage returns become line feeds, yet one written as &#xD; survives, because
  // line endings are normalized in the input and not in what a reference stands for.
  const Case cases[] = {
      {"empty input", "", "END"},
      {"comment only", "<!-- nothing here -->", "END"},
      {"declaration, comment and instruction before the root",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<?pi some data?><a/>",
       "T\"\n\" T\"\n\" <a> </a> END"},
      {"text before the root is passed on", " x <a/>", "T\" x \" <a> </a> END"},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", "<a> </a> END"},
      {"attributes in order, both quotes, repeats kept", "<a x=\"1\" y='2' x = \"3\"\t/>",
       "<a x=\"1\" y=\"2\" x=\"3\"> </a> END"},
      {"the other quote inside a value", "<a x=\"it's\" y='say \"hi\"'/>",
       "<a x=\"it's\" y=\"say \"hi\"\"> </a> END"},
      {"empty values and > inside them", "<a x='' y=\"a>b\"></a>", "<a x=\"\" y=\"a>b\"> </a> END"},
      {"references in values and text",
       "<a x=\"&lt;&amp;&gt;&apos;&quot;&#65;&#x42;&#x1f600;\">&lt;b&gt; &#169;&#10;</a>",
       "<a x*=\"<&>'\"AB\xF0\x9F\x98\x80\"> T*\"<b> \xC2\xA9\n\" </a> END"},
      {"CDATA sections are their own tokens, references untouched",
       "<a>x<![CDATA[<&amp;]]]]>y<![CDATA[]]></a>",
       "<a> T\"x\" C\"<&amp;]]\" T\"y\" C\"\" </a> END"},
      {"CR LF and lone CR become LF", "<a x=\"1\r\n2\r3\">l1\r\nl2\rl3\n<![CDATA[c\r\nd\r]]></a>",
       "<a x*=\"1\n2\n3\"> T*\"l1\nl2\nl3\n\" C*\"c\nd\n\" </a> END"},
      {"a referenced CR stays", "<a x='&#13;&#10;'>&#xD;</a>", "<a x*=\"\r\n\"> T*\"\r\" </a> END"},
      {"tabs and line feeds in values stay", "<a x=\"\t1\n2 \"/>", "<a x=\"\t1\n2 \"> </a> END"},
      {"self-closing elements", "<a><b/><c x='1' /></a >",
       "<a> <b> </b> <c x=\"1\"> </c> </a> END"},
      {"prefixes", "<x:a xmlns:x=\"u\" :b=\"1\" c:=\"2\"><:d/><e:/></x:a>",
       "<{x}a {xmlns}x=\"u\" :b=\"1\" c:=\"2\"> <:d> </:d> <e:> </e:> </{x}a> END"},
      {"non-ASCII names",
       "<\xC3\xA9\xC2\xB7-.9 \xC3\xBC=\"1\"><\xE6\x97\xA5\xE6\x9C\xAC/><\xF0\x90\x80\x80/>"
       "</\xC3\xA9\xC2\xB7-.9>",
       "<\xC3\xA9\xC2\xB7-.9 \xC3\xBC=\"1\"> <\xE6\x97\xA5\xE6\x9C\xAC> "
       "</\xE6\x97\xA5\xE6\x9C\xAC> "
       "<\xF0\x90\x80\x80> </\xF0\x90\x80\x80> </\xC3\xA9\xC2\xB7-.9> END"},
      {"brackets and DEL in text", "<a>a]b]]c>\x7F</a>", "<a> T\"a]b]]c>\x7F\" </a> END"},
      {"largest characters", "<a x='\xF4\x8F\xBF\xBF'>\xEF\xBF\xBD</a>",
       "<a x=\"\xF4\x8F\xBF\xBF\"> T\"\xEF\xBF\xBD\" </a> END"},
      {"comment and instruction inside elements", "<a>1<!-- - -->2<?p?>3</a>",
       "<a> T\"1\" T\"2\" T\"3\" </a> END"},
      {"anything after the root is not read", "<a/>&bogus;<<<", "<a> </a> END"},
      {"not even bad bytes after the root", "<a></a>\xFF\x00</b>"sv, "<a> </a> END"},
      {"document type with internal subset",
       "<!DOCTYPE cfg [\n <!ELEMENT a (#PCDATA)>\n <!ENTITY e \"<x>]'\">\n"
       " <!-- ] > -->\n <?p ]>?>\n %pe;\n]>\n<a/>",
       "T\"\n\" <a> </a> END"},
      {"document type with external identifier", "<!DOCTYPE a SYSTEM 'x>y'><a/>", "<a> </a> END"},
      {"declaration pseudo-attributes",
       "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>", "<a> </a> END"},
      {"encoding compared without case", "<?xml encoding=\"Utf-8\" ?><a/>", "<a> </a> END"},
      {"other targets are not examined", "<?xml-stylesheet version='2'?><?XML version='2'?><a/>",
       "<a> </a> END"},
      {"text then end of input", "<a>text",
       "<a> T\"text\" ERR: XML syntax error on line 1: unexpected EOF"},
  };
  for (const Case& c : cases) ExpectTokens(c);
}

// The tokens before the error are part of each expectation.
TEST(XmlTokenizerTest, SyntaxErrors) {
  const Case cases[] = {
      // Input that ends inside markup or with elements open.
      {"open element", "<a>", "<a> ERR: XML syntax error on line 1: unexpected EOF"},
      {"open elements, later line", "<a><b></b>\n",
       "<a> <b> </b> T\"\n\" ERR: XML syntax error on line 2: unexpected EOF"},
      {"lone <", "<", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"start tag", "<a", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"attribute name", "<a x", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"after =", "<a x=", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"attribute value", "<a x=\"1", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"self-closing", "<a/", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"end tag", "<a></a", "<a> ERR: XML syntax error on line 1: unexpected EOF"},
      {"comment", "<!-- x -", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"comment opener", "<!-", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"instruction", "<?pi x", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"instruction target", "<?pi", "ERR: XML syntax error on line 1: unexpected EOF"},
      {"CDATA", "<a><![CDATA[x]]", "<a> ERR: XML syntax error on line 1: unexpected EOF"},
      {"CDATA opener", "<a><![CDA", "<a> ERR: XML syntax error on line 1: unexpected EOF"},
      {"document type", "<!DOCTYPE a [\n<!ENTITY e 'x'>",
       "ERR: XML syntax error on line 2: unexpected EOF"},
      {"document type opener", "<!DOC", "ERR: XML syntax error on line 1: unexpected EOF"},

      // Element structure.
      {"mismatched end tag", "<a>\n</b>",
       "<a> T\"\n\" ERR: XML syntax error on line 2: element <a> closed by </b>"},
      {"end tag before any element", "</a>",
       "ERR: XML syntax error on line 1: unexpected end element </a>"},
      {"no element name", "<1a/>",
       "ERR: XML syntax error on line 1: expected element name after <"},
      {"space before element name", "< a/>",
       "ERR: XML syntax error on line 1: expected element name after <"},
      {"no end element name", "<a></>",
       "<a> ERR: XML syntax error on line 1: expected element name after </"},
      {"junk in end tag", "<a></a x>",
       "<a> ERR: XML syntax error on line 1: invalid characters between </a and >"},
      {"two colons in element name", "<a:b:c/>",
       "ERR: XML syntax error on line 1: invalid XML name: a:b:c"},
      {"two colons in attribute name", "<a x:y:z='1'/>",
       "ERR: XML syntax error on line 1: invalid XML name: x:y:z"},
      {"ASCII glued to element name", "<a$/>",
       "ERR: XML syntax error on line 1: invalid XML name: \"a$\""},
      {"non-name character glued to element name", "<a\xC3\x97/>",
       "ERR: XML syntax error on line 1: invalid XML name: \"a\xC3\x97\""},
      {"name start character in name only", "<a><\xC2\xB7/></a>",
       "<a> ERR: XML syntax error on line 1: expected element name after <"},
      {"attribute without =", "<a x/>",
       "ERR: XML syntax error on line 1: attribute name without = in element"},
      {"attribute without = before another", "<a x y='1'/>",
       "ERR: XML syntax error on line 1: attribute name without = in element"},
      {"unquoted value", "<a x=1/>",
       "ERR: XML syntax error on line 1: unquoted or missing attribute value in element"},
      {"< in value", "<a x='<'/>",
       "ERR: XML syntax error on line 1: unescaped < inside quoted string"},
      {"attributes not separated", "<a x='1'y='2'/>",
       "ERR: XML syntax error on line 1: expected white space between attributes"},
      {"no attribute name", "<a $='1'/>",
       "ERR: XML syntax error on line 1: expected attribute name in element"},
      {"slash inside start tag", "<a/x>",
       "ERR: XML syntax error on line 1: expected /> in element"},
      {"unknown markup", "<!ELEMENT a>",
       "ERR: XML syntax error on line 1: invalid markup after <!"},
      {"document type inside element", "<a><!DOCTYPE a></a>",
       "<a> ERR: XML syntax error on line 1: unexpected <!DOCTYPE inside element"},
      {"document type without name", "<!DOCTYPEa>",
       "ERR: XML syntax error on line 1: expected white space after <!DOCTYPE"},
      {"element inside document type", "<!DOCTYPE a [<x>]>",
       "ERR: XML syntax error on line 1: unexpected < in <!DOCTYPE"},
      {"double hyphen in comment", "<!-- a -- b -->",
       "ERR: XML syntax error on line 1: invalid sequence \"--\" not allowed in comments"},
      {"comment ending in three hyphens", "<!-- a --->",
       "ERR: XML syntax error on line 1: invalid sequence \"--\" not allowed in comments"},
      {"instruction without target", "<?>",
       "ERR: XML syntax error on line 1: expected target name after <?"},
      {"instruction target glued", "<?pi$?>",
       "ERR: XML syntax error on line 1: expected white space after processing instruction target"},
      {"CDATA end in text", "<a>x]]>y</a>",
       "<a> ERR: XML syntax error on line 1: unescaped ]]> not in CDATA section"},
      {"line counted to the error", "<a>\n\n  <b x='1'\n y='&x;'/></a>",
       "<a> T\"\n\n  \" ERR: XML syntax error on line 4: invalid character entity &x;"},
      {"carriage returns are not lines", "<a>\r\r&x;",
       "<a> ERR: XML syntax error on line 1: invalid character entity &x;"},

      // References.
      {"unknown entity", "<a>&foo;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &foo;"},
      {"unknown entity in value", "<a x='&bogus;'/>",
       "ERR: XML syntax error on line 1: invalid character entity &bogus;"},
      {"lone ampersand", "<a>& b</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity & (no semicolon)"},
      {"missing semicolon", "<a>&amp</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &amp (no semicolon)"},
      {"ampersand at the end", "<a x='&",
       "ERR: XML syntax error on line 1: invalid character entity & (no semicolon)"},
      {"no digits", "<a>&#;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#;"},
      {"no hex digits", "<a>&#x;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#x;"},
      {"upper-case X", "<a>&#X41;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#X41;"},
      {"bad digit", "<a>&#12a;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#12a;"},
      {"reference to NUL", "<a>&#0;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#0;"},
      {"reference to a control", "<a>&#x1F;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#x1F;"},
      {"reference to a surrogate", "<a>&#xD800;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#xD800;"},
      {"reference to U+FFFE", "<a>&#65534;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#65534;"},
      {"reference beyond Unicode", "<a>&#x110000;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#x110000;"},
      {"huge reference", "<a>&#99999999999999999999999;</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity &#99999999999999999999999;"},
      {"long name is cut",
       "<a>&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"
       "</a>",
       "<a> ERR: XML syntax error on line 1: invalid character entity "
       "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},

      // Characters.
      {"NUL in text", "<a>x\0</a>"sv,
       "<a> ERR: XML syntax error on line 1: illegal character code U+0000"},
      {"control in text", "<a>\x01</a>",
       "<a> ERR: XML syntax error on line 1: illegal character code U+0001"},
      {"NUL before the root", "\n\0<a/>"sv,
       "ERR: XML syntax error on line 2: illegal character code U+0000"},
      {"NUL in value", "<a x='\0'/>"sv,
       "ERR: XML syntax error on line 1: illegal character code U+0000"},
      {"invalid byte in text", "<a>\xFF</a>", "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"truncated sequence", "<a>\xC3</a>", "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"truncated at the end", "<a>\xE6\x97", "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"overlong form", "<a>\xC0\xAF</a>", "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>",
       "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>",
       "<a> ERR: XML syntax error on line 1: invalid UTF-8"},
      {"U+FFFF", "<a>\xEF\xBF\xBF</a>",
       "<a> ERR: XML syntax error on line 1: illegal character code U+FFFF"},
      {"invalid byte in value", "<a x=\"\xFE\"/>",
       "ERR: XML syntax error on line 1: invalid UTF-8"},
      {"invalid byte in name", "<a\xFF/>", "ERR: XML syntax error on line 1: invalid UTF-8"},
      {"invalid byte in attribute name", "<a x\xFF='1'/>",
       "ERR: XML syntax error on line 1: invalid UTF-8"},
      {"NUL in CDATA", "<a><![CDATA[\0]]></a>"sv,
       "<a> ERR: XML syntax error on line 1: illegal character code U+0000"},
      {"invalid byte in comment", "<!-- \xFF -->",
       "ERR: XML syntax error on line 1: invalid UTF-8"},
      {"NUL in instruction", "<?p \0?>"sv,
       "ERR: XML syntax error on line 1: illegal character code U+0000"},
      {"NUL in document type", "<!DOCTYPE a [\0]>"sv,
       "ERR: XML syntax error on line 1: illegal character code U+0000"},

      // Declarations: these two messages have no frame.
      {"version", "<?xml version=\"1.1\"?><a/>",
       "ERR: xml: unsupported version \"1.1\"; only version 1.0 is supported"},
      {"encoding", "<?xml version='1.0' encoding='latin1'?><a/>",
       "ERR: xml: unsupported encoding \"latin1\"; only UTF-8 is supported"},
      {"declaration inside the element", "<a><?xml encoding='UTF-16'?></a>",
       "<a> ERR: xml: unsupported encoding \"UTF-16\"; only UTF-8 is supported"},
  };
  // Streaming must give the same line number and message as the whole document, although the
  // window may have moved on past earlier line feeds by the time the error is found.
  for (const Case& c : cases) ExpectTokens(c);
}

// The scanning loops take 16 bytes at a time: a byte that ends a run of
// names, text or attribute values must be found at every offset.
TEST(XmlTokenizerTest, StopBytesAtEveryOffset) {
  // Lengths 0 to 40 cover a stop byte at the very start, at each place in a 16-byte block, on both
  // sides of the borders at 16 and 32, and in the remainder after two full blocks.
  for (size_t k = 0; k <= 40; ++k) {
    // Filler for text and attribute values; the m filler goes inside names.
    const std::string x(k, 'x');
    const std::string m(k, 'm');
    // The run must stop at the reference and then carry on behind it as the same token. For k = 2,
    // xx&amp;xx gives the single text T*"xx&xx".
    EXPECT_EQ(Tokens("<a>" + x + "&amp;" + x + "</a>"), "<a> T*\"" + x + "&" + x + "\" </a> END");
    // The plain-text shortcut takes only what Next would give as one plain
    // piece and the matching end tag.
    for (const std::string& doc :
         {"<r><a>" + x + "</a></r>", "<r><a>" + x + "</ab></r>", "<r><a>" + x + "</a ></r>",
          "<r><a>" + x + "<b/></a></r>", "<r><a>" + x + "]</a></r>", "<r><a/>" + x + "</r>",
          "<r><a>" + x + "</a>" + x + "</r>", "<r><a>" + x + "</"}) {
      // Next alone supplies the expected string, so documents that end in an error, such as the
      // one closed by </ab>, need no message written out here.
      EXPECT_EQ(Tokens(doc, 0, true), Tokens(doc)) << doc;
      // Pieces of 3 can leave the end tag partly outside the window, where the shortcut has to
      // decline and leave the element to Next.
      EXPECT_EQ(Tokens(doc, 3, true), Tokens(doc)) << doc;
    }
    // Only the CR LF pair is rewritten, to one line feed; the tab after it stays, and the run goes
    // on to its second half.
    EXPECT_EQ(Tokens("<a>" + x + "\r\n\t" + x + "</a>"),
              "<a> T*\"" + x + "\n\t" + x + "\" </a> END");
    // A two-byte character and a bracket that does not begin "]]>" need a closer look but change
    // nothing, so the text must still be marked plain.
    EXPECT_EQ(Tokens("<a>" + x + "\xC3\xA9]>" + x + "</a>"),
              "<a> T\"" + x + "\xC3\xA9]>" + x + "\" </a> END");
    // The document stops right after the "]]>", so the sequence has to be reported ahead of the
    // missing end tag.
    EXPECT_EQ(Tokens("<a>" + x + "]]>"),
              "<a> ERR: XML syntax error on line 1: unescaped ]]> not in CDATA section");
    EXPECT_EQ(Tokens("<a>" + x + "\x01</a>"),
              "<a> ERR: XML syntax error on line 1: illegal character code U+0001");
    // In a value delimited by single quotes, the double quote, the tab and the > are ordinary
    // characters. Just the reference makes the value not plain.
    EXPECT_EQ(Tokens("<a v='" + x + "\"&lt;\t>" + x + "'/>"),
              "<a v*=\"" + x + "\"<\t>" + x + "\"> </a> END");
    EXPECT_EQ(Tokens("<a v='" + x + "<'/>"),
              "ERR: XML syntax error on line 1: unescaped < inside quoted string");
    // Puts a capital, a digit, underscore, hyphen and dot behind the filler, then the colon at
    // index k + 6, and a two-byte letter at the end. For k = 0 the name nZ9_-.:p\xC3\xA9 splits
    // into the prefix nZ9_-. and the local part after the colon.
    EXPECT_EQ(
        Tokens("<n" + m + "Z9_-.:p" + m + "\xC3\xA9 v='1'/>"),
        "<{n" + m + "Z9_-.}p" + m + "\xC3\xA9 v=\"1\"> </{n" + m + "Z9_-.}p" + m + "\xC3\xA9> END");
    // In ASCII, @ is the byte just before A and [ the one just after Z, so these two checks catch
    // a letter range that is one too wide at either end. The message quotes the name up to and
    // including the bad byte.
    EXPECT_EQ(Tokens("<n" + m + "@/>"),
              "ERR: XML syntax error on line 1: invalid XML name: \"n" + m + "@\"");
    EXPECT_EQ(Tokens("<n" + m + "[/>"),
              "ERR: XML syntax error on line 1: invalid XML name: \"n" + m + "[\"");
  }
}

// A token that runs into the window's end is scanned again over a longer
// window: a source that gives a byte at a time must not make a long token
// cost a scan per byte (quadratic: minutes for this one).
TEST(XmlTokenizerTest, LongTokensFromAByteAtATimeAreNotRescannedPerByte) {
  // Covers both a token that is passed over, the comment, and one that is handed out, the text. At
  // one scan per byte, each would take about 2^20 scans of 2^19 bytes on average, some 5 * 10^11
  // bytes. No time is measured: such a regression shows as a test that does not finish in
  // reasonable time.
  const std::string doc =
      "<!--" + std::string(1 << 20, 'c') + "--><a>" + std::string(1 << 20, 't') + "</a>";
  PieceSource source(doc, 1);
  Tokenizer tz(source);
  Token tok;
  // One call reads through the whole comment and returns the start of <a>, because comments give
  // no token.
  ASSERT_FALSE(tz.Next(tok));
  EXPECT_EQ(tok.kind, TokenKind::kStartElement);
  ASSERT_FALSE(tz.Next(tok));
  // The text must arrive as a single token of full length, not as one token per refill.
  EXPECT_EQ(tok.text.raw.size(), size_t{1} << 20);
}

TEST(XmlTokenizerTest, AppendTextDecodes) {
  // The braces in the table fill RawText in the order raw, plain, cdata, which lets the cases set
  // flags by hand, without a tokenizer.
  struct TextCase {
    RawText text;
    std::string_view want;
  };
  // A CR followed by LF counts as one line ending and any other CR as one by itself, so CR CR LF
  // becomes two line feeds, not three or one. In CDATA the line endings are still converted
  // although &amp; stays as written.
  const TextCase cases[] = {
      {{"a&amp;b", false, false}, "a&b"},
      {{"&lt;&gt;&apos;&quot;&#x20AC;&#8364;", false, false}, "<>'\"\xE2\x82\xAC\xE2\x82\xAC"},
      {{"a\r\nb\rc\n\r", false, false}, "a\nb\nc\n\n"},
      {{"\r\r\n", false, false}, "\n\n"},
      {{"&amp;\r\n", false, true}, "&amp;\n"},
      {{"a&amp;b", true, false}, "a&amp;b"},         // plain text is taken as it stands
      {{"x & y &zz;", false, false}, "x & y &zz;"},  // never made by the tokenizer; kept
  };
  for (const TextCase& c : cases) {
    // Starting from a non-empty string proves that AppendText adds to the output and does not
    // replace it.
    std::string out = "pre:";
    AppendText(c.text, out);
    EXPECT_EQ(out, "pre:" + std::string(c.want)) << c.text.raw;
  }
}

TEST(XmlTokenizerTest, ViewsIntoInputAndDepth) {
  // Held in a named string that outlives the tokenizer, since both the tokenizer and the token's
  // views point into these bytes.
  std::string doc = "<r><x:a k='v'>t</x:a><b/></r>";
  Tokenizer tz(doc);
  Token tok;
  const char* begin = doc.data();
  const char* end = doc.data() + doc.size();
  // A view that wrongly pointed elsewhere would belong to another object, and the built-in <=
  // gives no dependable answer for such pointers. std::less_equal orders all pointers. The upper
  // bound includes end, so a view may finish at the last byte.
  auto inside = [&](std::string_view v) {
    return std::less_equal<>()(begin, v.data()) && std::less_equal<>()(v.data() + v.size(), end);
  };

  // Depth after each token: <r> 1, <x:a> 2, its text 2, </x:a> 1, <b> 2, </b> 1, </r> 0. The
  // self-closing b counts as open until its end token has been given.
  const std::vector<size_t> depths = {1, 2, 2, 1, 2, 1, 0};
  for (size_t want : depths) {
    ASSERT_FALSE(tz.Next(tok));
    EXPECT_EQ(tz.depth(), want);
    if (tok.kind == TokenKind::kCharData) {
      EXPECT_TRUE(inside(tok.text.raw));
    } else {
      EXPECT_TRUE(inside(tok.name.local));
    }
    for (const Attr& a : tok.attrs) EXPECT_TRUE(inside(a.value.raw));
  }
  // Once the first element has closed, the end token can be asked for repeatedly and keeps coming
  // without an error.
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(tz.Next(tok));
    EXPECT_EQ(tok.kind, TokenKind::kEnd);
  }
}

// Open elements are kept in an array that grows, not on the call stack, so depth is bounded by
// memory. This test opens and then closes a million of them to hold that property in place.
TEST(XmlTokenizerTest, MillionNestedElements) {
  constexpr size_t kDepth = 1'000'000;
  std::string doc;
  // Three bytes for <a> and four for </a> per element.
  doc.reserve(kDepth * 7);
  for (size_t i = 0; i < kDepth; ++i) doc += "<a>";
  for (size_t i = 0; i < kDepth; ++i) doc += "</a>";
  Tokenizer tz(doc);
  Token tok;
  size_t max_depth = 0;
  size_t tokens = 0;
  // Loops by hand because Tokens gives up after 1000 tokens and would build a string of the whole
  // result.
  for (;;) {
    Error err = tz.Next(tok);
    ASSERT_FALSE(err) << err.message();
    if (tok.kind == TokenKind::kEnd) break;
    ++tokens;
    max_depth = std::max(max_depth, tz.depth());
  }
  // Together the three checks show that each start and end gave a token, that no element closed
  // early, and that the array was emptied again.
  EXPECT_EQ(max_depth, kDepth);
  EXPECT_EQ(tokens, 2 * kDepth);
  EXPECT_EQ(tz.depth(), 0u);
}

TEST(XmlTokenizerTest, MillionNestedElementsLeftOpen) {
  constexpr size_t kDepth = 1'000'000;
  std::string doc;
  for (size_t i = 0; i < kDepth; ++i) doc += "<a>";
  doc += "</b>";
  Tokenizer tz(doc);
  Token tok;
  Error err;
  // Ends on an error, which the </b> at the end of the document is there to cause: the innermost
  // open element is an a.
  while (!(err = tz.Next(tok))) {
  }
  EXPECT_EQ(err.message(), "XML syntax error on line 1: element <a> closed by </b>");
  // The end tag that did not match must not close anything, so all the elements still count as
  // open.
  EXPECT_EQ(tz.depth(), kDepth);
}

TEST(XmlTokenizerTest, FiftyMegabyteAttributeValue) {
  // Mixed ASCII, two-byte characters and tabs, so both the fast loop and the
  // character checks run over the whole value.
  const std::string_view unit = "0123456789abcd\xC3\xA9\t";
  // 50 MiB, or 52,428,800 bytes. The repeated unit is 17 bytes long, one more than a 16-byte
  // block, so the two-byte character and the tab shift by one place per repeat and land at every
  // position in a block.
  constexpr size_t kSize = 50u << 20;
  std::string doc = "<a v=\"";
  // The filling loop overshoots kSize by at most 16 bytes and the tail adds 13, so 64 spare bytes
  // are enough for the string to be built without a second allocation.
  doc.reserve(kSize + 64);
  while (doc.size() < kSize) doc += unit;
  // Takes off the six bytes of <a v=" that stand before the value; it must be computed before the
  // closing quote and the rest are added.
  size_t value_size = doc.size() - 6;
  doc += "\" w='&amp;'/>";
  Tokenizer tz(doc);
  Token tok;
  ASSERT_FALSE(tz.Next(tok));
  ASSERT_EQ(tok.kind, TokenKind::kStartElement);
  ASSERT_EQ(tok.attrs.size(), 2u);
  EXPECT_EQ(tok.attrs[0].value.raw.size(), value_size);
  // Tabs and non-ASCII characters need no decoding, so even this value is handed out as a plain
  // view.
  EXPECT_TRUE(tok.attrs[0].value.plain);
  EXPECT_EQ(tok.attrs[0].value.raw.substr(0, unit.size()), unit);
  // A second attribute shows that scanning picks up correctly behind the long value, and that its
  // reference is decoded on its own.
  EXPECT_EQ(Decoded(tok.attrs[1].value), "&");
  ASSERT_FALSE(tz.Next(tok));
  EXPECT_EQ(tok.kind, TokenKind::kEndElement);
  ASSERT_FALSE(tz.Next(tok));
  EXPECT_EQ(tok.kind, TokenKind::kEnd);
}

}  // namespace
}  // namespace qm::text::xml
