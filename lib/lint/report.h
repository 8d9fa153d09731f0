#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/lint/finding.h"

// The forms findings are written in: lines as compilers write them, for
// editors that jump to them; one JSON object per finding per line, for
// scripts; and SARIF 2.1.0, which code-scanning services take in.
namespace qm::lint {

// A file's findings, under the name it was given by.
struct FileFindings {
  std::string name;
  std::vector<Finding> findings;
};

// "FILE:LINE:COL: error|warning|note: message [rule-id]" per finding, one a
// line; "FILE:LINE: ..." where only the line is known, "FILE: ..." where
// neither is.
void AppendText(const FileFindings& file, std::string& out);

// {"file":..,"line":..,"column":..,"severity":..,"rule":..,"message":..}
// per finding, one a line; line and column only where known.
void AppendJsonLines(const FileFindings& file, std::string& out);

// One SARIF log of one run over all the files, with every rule described.
// Columns count characters (columnKind unicodeCodePoints).
std::string Sarif(const std::vector<FileFindings>& files, std::string_view version);

// s as a JSON string, quotes and all; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string_view s, std::string& out);

// A file name as a URI reference: a file URI for an absolute name, else
// relative; bytes other than unreserved ones and "/" percent-encoded, "\"
// taken as "/".
std::string FileUri(std::string_view name);

}  // namespace qm::lint
