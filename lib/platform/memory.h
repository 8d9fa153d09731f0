#pragma once

#include <cstddef>

namespace qm::platform {

// Prepares the allocator for building a tree of about `expected` bytes of
// small objects. On Linux the heap is grown once and marked for transparent
// huge pages, which cuts the page faults of a large load about tenfold; on
// other systems, and for small inputs, nothing happens.
void PrepareHeap(size_t expected);

}  // namespace qm::platform
