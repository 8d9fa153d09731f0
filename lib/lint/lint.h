#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lib/config/config.h"
#include "lib/lint/finding.h"
#include "lib/platform/input.h"
#include "lib/protocol/deviceid.h"

// What a document's author should know before the daemon reads it: every
// error that loading it gives, and all that loading silently ignores,
// replaces or drops. The findings come from the readers and the load
// themselves (the readers tell what they pass over, see schema::ReadNotes),
// never from a second reading of the rules.
namespace qm::lint {

struct Options {
  config::Format format = config::Format::kXML;
  // Load as the daemon running as this device would; without one, the
  // document is decoded as it stands (as qmcfg without -validate).
  std::optional<protocol::DeviceID> validate;
  // With validate: notes of what the load changes, each where it stands and
  // with its reason.
  bool explain = false;
};

// The findings for the document of input, read as qmcfg reads it (a file
// as it goes, but for JSON), ordered by position, with lines and columns
// filled in. Reads on this thread alone and never touches the disk (see
// fs::KeepOffDisk, which the caller sets once).
std::vector<Finding> Lint(platform::Input& input, const Options& options);
// The same for a text.
std::vector<Finding> LintText(std::string_view text, const Options& options);

// Fills in line and column of every finding with an offset into the text,
// and orders them: by line and column, those without a place first, in the
// order they came.
void Locate(std::string_view text, std::vector<Finding>& findings);
void Locate(const platform::Input& input, std::vector<Finding>& findings);

}  // namespace qm::lint
