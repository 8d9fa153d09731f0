#pragma once

#include <string>

namespace qm::lint::cli {

// The text of --help.
std::string UsageText();

}  // namespace qm::lint::cli
