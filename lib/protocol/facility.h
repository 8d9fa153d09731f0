#pragma once

#include "lib/logger/logger.h"

namespace qm::protocol {

// The "protocol" facility.
logger::Logger& Log();

}  // namespace qm::protocol
