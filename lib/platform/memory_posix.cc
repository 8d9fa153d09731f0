#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/platform/memory.h"

namespace qm::platform {

namespace {

// Gives the system the advice for the pages that lie wholly inside [begin,
// end).
void AdvisePagesInside(const char* begin, const char* end, int advice) {
  long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0 || end <= begin) return;
  auto page = static_cast<uintptr_t>(page_size);
  uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, advice);
}

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
constexpr size_t kMinimum = 2u << 20;  // below one huge page, nothing to mark
constexpr size_t kBlock = 16u << 20;   // under the allocator's mapping threshold
constexpr size_t kMapThreshold = 32u << 20;

// Grows the calling thread's arena by about expected bytes, in blocks that
// the caller advises and frees: freed, they stay with the arena (the trim
// threshold that PrepareHeap sets), and later allocations take them.
std::vector<void*> GrowArena(size_t expected) {
  std::vector<void*> blocks;
  for (size_t grown = 0; grown < expected; grown += kBlock) {
    void* b = malloc(kBlock);
    if (b == nullptr) break;
    blocks.push_back(b);
  }
  return blocks;
}
#endif

}  // namespace

void PrepareHeap(size_t expected) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (expected < kMinimum) return;
  // Keep freed memory at the top of the heap instead of giving it back, and
  // serve blocks up to 32 MiB from the heap, so the region marked below is the
  // one that later allocations use.
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  char* start = static_cast<char*>(sbrk(0));
  std::vector<void*> blocks = GrowArena(expected);
  char* end = static_cast<char*>(sbrk(0));
  for (void* b : blocks) free(b);
  // The main heap is one region: advised whole, block borders included.
  AdvisePagesInside(start, end, MADV_HUGEPAGE);
#else
  (void)expected;
#endif
}

void PrepareThreadHeap(size_t expected) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (expected < kMinimum) return;
  // Another thread's arena is made of separate regions: each block is
  // advised on its own, and only as far as expected reaches. A small part of
  // a document read on several threads fills little of its one block, and
  // huge pages beyond what it fills would only raise the peak.
  size_t left = expected;
  for (void* b : GrowArena(expected)) {
    const char* begin = static_cast<const char*>(b);
    AdvisePagesInside(begin, begin + std::min(left, kBlock), MADV_HUGEPAGE);
    left -= std::min(left, kBlock);
    free(b);
  }
#else
  (void)expected;
#endif
}

void AdviseLargeBlock(void* begin, size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (bytes < kMapThreshold) return;
  const char* b = static_cast<const char*>(begin);
  AdvisePagesInside(b, b + bytes, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

void ReleasePages(std::string_view text, size_t from, size_t up_to) {
  long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  auto unit = static_cast<uintptr_t>(page_size);
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // A large text goes in whole huge pages. A smaller one goes page by page,
  // splitting its few huge pages: whole huge pages would keep up to one more
  // of them, a fifth of a 10 MB text, and the peak near twice the text.
  if (text.size() >= kMapThreshold) unit = 2u << 20;
#endif
  auto start = reinterpret_cast<uintptr_t>(text.data());
  auto down = [unit](uintptr_t at) { return at & ~(unit - 1); };
  // From the unit that holds from (the text before it was passed too), but
  // not before the text's first whole unit; up to the one that holds up_to.
  uintptr_t begin = std::max(down(start + unit - 1), down(start + std::min(from, text.size())));
  uintptr_t end = down(start + std::min(up_to, text.size()));
  AdvisePagesInside(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end),
                    MADV_DONTNEED);
}

}  // namespace qm::platform
