#pragma once

#include <memory>
#include <string>

#include "lib/fs/filesystem.h"
#include "lib/logger/logger.h"

namespace qm::fs {

// Forwards every operation to inner and then writes one debug line on log
// with the operands: the caller's "file.cc:123" (or "unknown"), inner's kind
// and URI, the operation's name, its arguments and its results, the error
// last ("ok" when there is none). Permission bits are shown symbolically
// ("-rwx------"), file information as "{name=N size=S mode=M}". Results are
// returned unchanged.
std::shared_ptr<Filesystem> NewLogFilesystem(std::shared_ptr<Filesystem> inner,
                                             logger::Logger& log);

// The call site as "file.cc:123" (base name only), or "unknown".
std::string CallSite(const Location& loc);

}  // namespace qm::fs
