// The XML reader on arbitrary bytes: the tokenizer must end on every input,
// and a document that decodes must print canonical XML that decodes again to
// the same print, and whose JSON form, read by the JSON reader, gives the
// same tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/text/xml_tokenizer.h"
#include "tests/support/json_form.h"

namespace {

using qm::fuzz::Check;

std::string Print(const qm::config::Configuration& cfg) {
  qm::testsupport::StringWriter w;
  Check(!qm::config::WriteXML(cfg, w), "printing into memory cannot fail");
  return w.out;
}

void Tokenize(std::string_view input) {
  qm::text::xml::Tokenizer tok(input);
  qm::text::xml::Token t;
  // Every token consumes input or closes an element, so this many steps are
  // always enough for the tokenizer to end.
  for (size_t steps = 0; steps <= 2 * input.size() + 2; ++steps) {
    if (tok.Next(t)) return;
    if (t.kind == qm::text::xml::TokenKind::kEnd) return;
  }
  qm::fuzz::Fail("tokenizer did not end", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Tokenize(input);

  qm::config::Configuration first;
  if (qm::config::DecodeXML(input, first)) return 0;
  std::string printed = Print(first);
  qm::config::Configuration second;
  qm::Error err = qm::config::DecodeXML(printed, second);
  Check(!err, "the canonical print decodes", printed, err.message());
  std::string again = Print(second);
  Check(again == printed, "the canonical print is a fixed point", printed, again);

  // The same tree through the JSON reader.
  qm::testsupport::ClearXmlOnlyFields(first);
  std::string json;
  if (!qm::testsupport::AppendJsonForm(qm::schema::kTypeOf<qm::config::Configuration>, &first,
                                       json)) {
    return 0;  // a value without a JSON form (a float that is not finite)
  }
  qm::config::Configuration from_json;
  err = qm::config::DecodeJSON(json, from_json);
  Check(!err, "the JSON form decodes", json, err.message());
  std::string via_xml = Print(first);
  std::string via_json = Print(from_json);
  Check(via_xml == via_json, "XML and JSON readers agree", via_xml, via_json);
  return 0;
}
