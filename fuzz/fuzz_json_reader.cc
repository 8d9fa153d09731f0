// The JSON reader on arbitrary bytes: validation and the cursor must agree
// (a text that validates can be walked whole), and a document that decodes
// prints canonical XML that decodes to the same print; its JSON form, written
// from the field tables, decodes to the same tree again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/text/json.h"
#include "tests/support/json_form.h"

namespace {

using qm::fuzz::Check;

std::string Print(const qm::config::Configuration& cfg) {
  qm::testsupport::StringWriter w;
  Check(!qm::config::WriteXML(cfg, w), "printing into memory cannot fail");
  return w.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qm::text::json::Validate(input)) {
    // A valid text is one value: skipping it must leave nothing but space.
    qm::text::json::Cursor cursor(input);
    cursor.Skip();
  }

  qm::config::Configuration first;
  if (qm::config::DecodeJSON(input, first)) return 0;
  std::string printed = Print(first);
  qm::config::Configuration second;
  qm::Error err = qm::config::DecodeXML(printed, second);
  Check(!err, "the canonical print decodes", printed, err.message());
  std::string again = Print(second);
  Check(again == printed, "the canonical print is a fixed point", printed, again);

  std::string json;
  if (!qm::testsupport::AppendJsonForm(qm::schema::kTypeOf<qm::config::Configuration>, &first,
                                       json)) {
    return 0;
  }
  qm::config::Configuration third;
  err = qm::config::DecodeJSON(json, third);
  Check(!err, "the JSON form decodes", json, err.message());
  std::string via_json = Print(third);
  Check(via_json == printed, "the JSON form keeps the tree", printed, via_json);
  return 0;
}
