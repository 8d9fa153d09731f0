#include <cstdlib>

#include "lib/platform/os.h"
#include "lib/platform/output.h"
#include "lib/startup/startup.h"
#include "qmcfg/run.h"

int main(int argc, char** argv) {
  qm::startup::Init();
  qm::platform::InitStdStreams();
  int status = qm::cli::Finish(qm::cli::Run(qm::platform::Arguments(argc, argv)));
  qm::platform::Stderr().FlushAll();
  // Both streams are written out, and every log line went out whole through
  // the output's lock when it was emitted. End here rather than return: the
  // start-up task may still be asleep, and it must neither hold the exit up
  // nor wake while static objects (the output streams among them) are being
  // destroyed.
  std::_Exit(status);
}
