#include "lib/fs/facility.h"

namespace qm::fs {

// Both facilities follow the common QMTRACE rule: a value containing "walkfs"
// also contains "fs", so naming walkfs switches both on, while a value that
// only contains "fs" switches on fs alone.
logger::Logger& Log() {
  static logger::Logger& log = logger::RegisterFacility("fs", "Filesystem access");
  return log;
}

logger::Logger& WalkLog() {
  static logger::Logger& log =
      logger::RegisterFacility("walkfs", "Filesystem access while walking");
  return log;
}

}  // namespace qm::fs
