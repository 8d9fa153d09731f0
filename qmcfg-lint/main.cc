/*
 * Prepares the streams, runs the linter, then flushes by hand because _Exit skips destructors and
 * atexit handlers.
 */
#include <cstdlib>

#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "qmcfg-lint/run.h"

int main(int argc, char** argv) {
  qm::platform::InitStdStreams();
  int status = qm::lint::cli::Finish(qm::lint::cli::Run(qm::platform::Arguments(argc, argv)));
  qm::platform::Stderr().FlushAll();
  std::_Exit(status);
}
