#pragma once

#include "lib/logger/logger.h"

namespace qm::config {

// The "config" facility: configuration loading and saving.
logger::Logger& Log();

}  // namespace qm::config
