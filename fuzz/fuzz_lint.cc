// The lint program's core on arbitrary bytes: it never fails, its findings
// are in order with their places inside the text, and its verdict on
// whether the document loads is the load's own, word for word. The first
// byte picks the form (bit 0: JSON) and whether the load validates (bit 1).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/fs/filesystem.h"
#include "lib/lint/lint.h"
#include "lib/logger/logger.h"
#include "lib/platform/input.h"
#include "lib/text/position.h"

namespace {

using qm::fuzz::Check;

const qm::protocol::DeviceID& Device() {
  static const qm::protocol::DeviceID id = [] {
    qm::protocol::DeviceID d;
    (void)UnmarshalText(d, "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG");
    return d;
  }();
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Loads of arbitrary documents name arbitrary folders: none is touched.
  qm::fs::KeepOffDisk();
  qm::logger::DiscardDefaultLines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  qm::lint::Options options;
  options.format = (data[0] & 1) != 0 ? qm::config::Format::kJSON : qm::config::Format::kXML;
  if ((data[0] & 2) != 0) options.validate = Device();

  const std::vector<qm::lint::Finding> found = qm::lint::LintText(text, options);
  std::string verdict;
  size_t line = 0, column = 0;
  const size_t lines = 1 + qm::text::CountLines(text);
  for (const qm::lint::Finding& f : found) {
    Check(f.line > line || (f.line == line && f.column >= column), "findings come in order",
          f.message);
    line = f.line;
    column = f.column;
    Check(f.line <= lines, "a finding's line is in the text", f.message);
    if (f.rule == qm::lint::Rule::kDoesNotLoad && f.severity == qm::lint::Severity::kError) {
      Check(verdict.empty(), "one load error at most", verdict, f.message);
      verdict = f.message;
    }
  }

  qm::platform::Input input{std::string(text)};
  qm::Error want;
  if (options.validate) {
    want = qm::config::Load(input, options.format, *options.validate).error;
  } else {
    qm::config::Configuration cfg;
    want = qm::config::Decode(input, options.format, cfg);
  }
  Check(verdict == want.message(), "lint's load error is the load's", want.message(), verdict);
  return 0;
}
