/*
 * Registers the logging facility on the first call and returns that same logger afterwards.
 */
#include "lib/protocol/facility.h"

namespace qm::protocol {

logger::Logger& Log() {
  static logger::Logger& log = logger::RegisterFacility("protocol", "The QWZ protocol");
  return log;
}

}  // namespace qm::protocol
