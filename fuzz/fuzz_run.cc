// A whole run on a fuzzed document: decoding (XML, or JSON for an input that
// opens with "{"), the validating load as a given device, and the canonical
// print. A loaded document prints canonical XML that decodes to the same
// print; loading that print again settles after one more load.
//
// The validating load must never touch the real disk. The only disk access of
// a load is the folder-marker repair of documents below revision 23, on the
// directories that the document's folders name. So every document is loaded
// from its canonical print with each folder path replaced by one name inside
// an empty temporary directory (HOME points there too): the repair finds no
// marker and changes nothing. This also keeps fuzzed fake-folder parameters
// from generating huge trees. The working directory stays as it is, since the
// engine reads and writes its corpus relative to it.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/protocol/deviceid.h"
#include "tests/support/json_form.h"

namespace {

using qm::config::Configuration;
using qm::fuzz::Check;

// The folder path that every loaded document uses.
std::string& SafeFolderPath() {
  static std::string path;
  return path;
}

qm::protocol::DeviceID MyID() {
  static const qm::protocol::DeviceID id = [] {
    qm::protocol::DeviceID v;
    (void)UnmarshalText(v, "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG");
    return v;
  }();
  return id;
}

using qm::testsupport::PrintXML;

bool IsJson(std::string_view input) {
  size_t i = input.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && input[i] == '{';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An empty directory of our own, left behind empty at the end (the engine
  // has no hook after the last run).
  std::string dir = (std::filesystem::temp_directory_path() / "qmcfg-fuzz-XXXXXX").string();
  Check(::mkdtemp(dir.data()) != nullptr, "mkdtemp");
  SafeFolderPath() = dir + "/folder";
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("LOGGER_DISCARD", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool json = IsJson(input);

  Configuration decoded;
  qm::Error err =
      json ? qm::config::DecodeJSON(input, decoded) : qm::config::DecodeXML(input, decoded);
  if (err) return 0;
  std::string printed = PrintXML(decoded);
  Configuration again;
  err = qm::config::DecodeXML(printed, again);
  Check(!err, "the canonical print decodes", printed, err.message());
  Check(PrintXML(again) == printed, "the canonical print is a fixed point", printed,
        PrintXML(again));

  for (qm::config::FolderConfiguration& f : decoded.Folders) {
    if (!f.Path.empty()) f.Path = SafeFolderPath();
  }
  std::string safe_input = PrintXML(decoded);
  qm::Result<Configuration> loaded = qm::config::ReadXML(safe_input, MyID());
  if (loaded.error) return 0;
  std::string first = PrintXML(loaded.value);
  Configuration reread;
  err = qm::config::DecodeXML(first, reread);
  Check(!err, "a loaded document prints XML that decodes", first, err.message());
  Check(PrintXML(reread) == first, "the print of a loaded document is a fixed point", first,
        PrintXML(reread));

  // A load adds the local device to every folder after sorting, so a second
  // load may still reorder; from then on loading changes nothing.
  qm::Result<Configuration> reloaded = qm::config::ReadXML(first, MyID());
  Check(!reloaded.error, "a loaded document loads again", first, reloaded.error.message());
  std::string second = PrintXML(reloaded.value);
  qm::Result<Configuration> third = qm::config::ReadXML(second, MyID());
  Check(!third.error, "a loaded document loads again", second, third.error.message());
  std::string last = PrintXML(third.value);
  Check(last == second, "loading a loaded document twice changes nothing", second, last);
  return 0;
}
