/*
 * Holds the linter's help as one fixed text, not built from any option table, so a new option,
 * default or exit status must be edited in here by hand.
 */
#include "qmcfg-lint/usage.h"

namespace qm::lint::cli {

std::string UsageText() {
  // The adjacent literals join with nothing between them, so each needs its own \n or two lines
  // would run together. The last one has it too: a caller adds no newline.
  return "Usage: qmcfg-lint [OPTION]... FILE...\n"
         "Report what the daemon would silently ignore, replace or drop in each\n"
         "configuration document FILE, and every error that keeps it from loading.\n"
         "With FILE -, read standard input.\n"
         "\n"
         "  --validate=ID      load as the device ID would (defaults, migrations,\n"
         "                     cleaning), as qmcfg -validate does\n"
         "  --explain          with --validate: notes of what the load changes, and why\n"
         "  --json             read the documents as JSON (default: XML)\n"
         "  --format=FORMAT    text (default), json (one object per line) or sarif\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Findings are written as FILE:LINE:COL: error|warning|note: message [rule].\n"
         "Exit status: 0 when no file has an error, 1 when one has, 2 for a wrong\n"
         "command line. The rules are listed in qmcfg-lint(1).\n";
}

}  // namespace qm::lint::cli
