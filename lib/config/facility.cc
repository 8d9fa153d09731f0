/*
 * Registers the facility on the first call and returns the same logger afterwards.
 */
#include "lib/config/facility.h"

namespace qm::config {

logger::Logger& Log() {
  static logger::Logger& log =
      logger::RegisterFacility("config", "Configuration loading and saving");
  return log;
}

}  // namespace qm::config
