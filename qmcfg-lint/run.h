#pragma once

#include <string>
#include <vector>

namespace qm::lint::cli {

// Lints the files the arguments name and writes the findings to standard
// output. Returns the exit status: 0 when no file has an error, 1 when one
// has, 2 for a wrong command line.
int Run(const std::vector<std::string>& args);

// Writes out what standard output holds; a write error makes the status 2
// (the findings did not all reach their reader) and is told on standard
// error.
int Finish(int status);

}  // namespace qm::lint::cli
