#include "lib/platform/os.h"
#include "qmcfg/run.h"

int main(int argc, char** argv) {
  qm::platform::InitStdStreams();
  return qm::cli::Finish(qm::cli::Run(qm::platform::Arguments(argc, argv)));
}
