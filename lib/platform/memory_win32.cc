#include "lib/platform/memory.h"

namespace qm::platform {

void PrepareHeap(size_t) {}

}  // namespace qm::platform
