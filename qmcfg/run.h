#pragma once

#include <string>
#include <vector>

namespace qm::cli {

// One run of the program over its arguments (without the program's path).
// Returns the exit status: 0 success, 1 unreadable or unloadable input, 2 a
// rejected command line or a help request.
int Run(const std::vector<std::string>& args);

// Flushes standard output and turns a failure to write the results into
// status 1 with a message on standard error.
int Finish(int status);

}  // namespace qm::cli
