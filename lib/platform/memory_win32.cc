#include "lib/platform/memory.h"

namespace qm::platform {

void PrepareHeap(size_t) {}

void PrepareThreadHeap(size_t) {}

void AdviseLargeBlock(void*, size_t) {}

void ReleasePages(const char*, const char*) {}

}  // namespace qm::platform
