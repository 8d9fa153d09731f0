#include "qmcfg/usage.h"

#include <string>

#include "lib/platform/output.h"

namespace qm::cli {

void Usage(std::string_view program, const flag::FlagSet& flags) {
  platform::Output& out = platform::Stdout();
  platform::Output& err = platform::Stderr();
  out.Write("Usage:\n\n  ");
  out.Write(program);
  out.Write(
      " [options] [filename]\n\t\nIf no filename is given, configuration is read from stdin. "
      "The following\noptions are recognized:\n\n");
  // Flush between the pieces so that they stay in order when both streams
  // reach the same terminal.
  out.Flush();
  err.Write(flags.Defaults());
  err.Flush();
  out.Write(
      "\nUsing -validate in combination with -print-config will silently apply the\n"
      "same transformations as Quillmesh would do at load time; adding the given\n"
      "device ID to all folders, ensuring it is present in the device list, and\n"
      "so on.\n");
  out.Flush();
}

}  // namespace qm::cli
