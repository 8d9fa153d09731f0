// A whole run on a fuzzed document: decoding (XML, or JSON for an input that
// opens with "{"), the validating load as a given device, and the canonical
// print. A loaded document prints canonical XML that decodes to the same
// print; loading that print again settles after one more load.
//
// Every document is loaded as XML (qmcfg -validate), from its canonical
// print; a JSON document is loaded as JSON too (qmcfg -json -validate, i.e.
// config::ReadJSON), from its own text, so that what the JSON reader leaves
// to the defaults stays with them.
//
// The validating load must never touch the real disk. The only disk access of
// a load is the folder-marker repair of documents below revision 23, on the
// directories that the document's folders name. So every folder path is
// replaced by one name inside an empty temporary directory (HOME points there
// too) before a load: the repair finds no marker and changes nothing. The XML
// load reads the canonical print with the paths replaced; the JSON load reads
// the input with a "folders" member added at its end, the JSON form of the
// decoded folders with the paths replaced, which wins over any folder list
// the input gives (an array replaces a list, and the last member is read
// last). Before that load, the text it reads is decoded once more and must
// name no other folder path. This also keeps fuzzed fake-folder parameters
// (which ride in the path) from generating huge trees. The working directory
// stays as it is, since the engine reads and writes its corpus relative to it.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "lib/config/config.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/schema.h"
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

constexpr std::string_view kJsonSpace = " \t\r\n";

bool IsJson(std::string_view input) {
  size_t i = input.find_first_not_of(kJsonSpace);
  return i != std::string_view::npos && input[i] == '{';
}

// The JSON document input (one object, as it decoded) with a last member
// "folders" that gives the folders of cfg. Empty when a folder has no JSON
// form (a float that is not finite).
std::string WithFolders(std::string_view input, const Configuration& cfg) {
  std::string folders;
  if (!qm::testsupport::AppendJsonForm(qm::schema::kTypeOf<decltype(cfg.Folders)>, &cfg.Folders,
                                       folders)) {
    return {};
  }
  size_t open = input.find_first_not_of(kJsonSpace);
  size_t close = input.rfind('}');
  Check(open != std::string_view::npos && input[open] == '{' && close != std::string_view::npos &&
            close > open,
        "a decoded JSON document is one object", input);
  const bool empty =
      input.substr(open + 1, close - open - 1).find_first_not_of(kJsonSpace) == std::string::npos;
  std::string out(input.substr(0, close));
  out += empty ? "\"folders\":" : ",\"folders\":";
  out += folders;
  out += input.substr(close);
  return out;
}

// The properties of a document that loaded: its print decodes to the same
// print, and loading that print settles after one more load.
void CheckLoaded(const Configuration& loaded) {
  std::string first = PrintXML(loaded);
  Configuration reread;
  qm::Error err = qm::config::DecodeXML(first, reread);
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
}

// The validating JSON load of the JSON document input, whose tree with the
// folder paths replaced is decoded.
void CheckJsonLoad(std::string_view input, const Configuration& decoded) {
  std::string with_folders;
  std::string_view safe = input;
  if (!decoded.Folders.empty()) {
    with_folders = WithFolders(input, decoded);
    if (with_folders.empty()) return;
    safe = with_folders;
    // The load decodes the same text over the defaults, which hold no
    // folders; an array replaces a list whole, so it sees these folders.
    Configuration check;
    qm::Error err = qm::config::DecodeJSON(safe, check);
    Check(!err, "the input with its folders as JSON decodes", safe, err.message());
    Check(check.Folders.size() == decoded.Folders.size(),
          "the input with its folders as JSON has those folders", safe);
    for (const qm::config::FolderConfiguration& f : check.Folders) {
      Check(f.Path.empty() || f.Path == SafeFolderPath(),
            "the input with its folders as JSON names only the safe folder path", safe, f.Path);
    }
    Check(PrintXML(check) == PrintXML(decoded), "the JSON form of the folders keeps them",
          PrintXML(decoded), PrintXML(check));
  }
  qm::Result<Configuration> loaded = qm::config::ReadJSON(safe, MyID());
  if (loaded.error) return;
  CheckLoaded(loaded.value);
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
  if (!loaded.error) CheckLoaded(loaded.value);
  if (json) CheckJsonLoad(input, decoded);
  return 0;
}
