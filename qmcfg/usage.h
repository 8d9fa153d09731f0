#pragma once

#include <string_view>

#include "lib/flag/flagset.h"

namespace qm::cli {

// Prints the usage text: the header and the closing note on standard output,
// the option list on standard error.
void Usage(std::string_view program, const flag::FlagSet& flags);

}  // namespace qm::cli
