/*
 * Leaves each memory hint without effect, so callers need no system check.
 */
#include "lib/platform/memory.h"

namespace qm::platform {

void PrepareHeap(size_t) {}

void PrepareThreadHeap(size_t) {}

void AdviseLargeBlock(void*, size_t) {}

void ReleasePages(std::string_view, size_t, size_t) {}

}  // namespace qm::platform
