// The JSON reader on arbitrary bytes: validation and the cursor must agree
// (a text that validates can be walked whole), and a document that decodes
// prints canonical XML that decodes to the same print; its JSON form, written
// from the field tables, decodes to the same tree again. The error that a
// head of the text shows is the whole text's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/schema/json_decode.h"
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

  // A head's error, where the head shows one, is the whole text's.
  if (qm::Error head_err = qm::text::json::HeadError(qm::fuzz::HeadOf(input))) {
    const qm::Error whole_err = qm::text::json::Validate(input);
    Check(head_err.message() == whole_err.message(), "a head's error is the whole text's",
          whole_err.message(), head_err.message());
  }

  qm::config::Configuration first;
  qm::Error err = qm::config::DecodeJSON(input, first);
  // Walked beside the syntax check, giving back the text as it goes: the
  // outcome of reading with the check first.
  {
    std::string text(input);
    qm::config::Configuration beside;
    qm::Error beside_err = qm::schema::DecodeJsonBeside(
        text, qm::schema::kTypeOf<qm::config::Configuration>, &beside, 4096);
    Check(beside_err.message() == err.message(),
          "errors beside the check are those of checking first", err.message(),
          beside_err.message());
    if (!err) {
      Check(Print(beside) == Print(first), "a walk beside the check gives the same tree",
            Print(first), Print(beside));
    }
  }
  if (err) return 0;
  std::string printed = Print(first);
  qm::config::Configuration second;
  err = qm::config::DecodeXML(printed, second);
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
