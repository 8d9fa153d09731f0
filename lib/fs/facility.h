#pragma once

#include "lib/logger/logger.h"

namespace qm::fs {

// The "fs" facility: file-system access; debug output of every folder file
// system operation when on.
logger::Logger& Log();

// The "walkfs" facility: file-system access while walking. Switching it on
// through QMTRACE switches "fs" on too; as nothing walks a tree, the "fs"
// lines are all it shows.
logger::Logger& WalkLog();

}  // namespace qm::fs
