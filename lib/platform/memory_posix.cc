#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "lib/platform/memory.h"

namespace qm::platform {

void PrepareHeap(size_t expected) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr size_t kMinimum = 8u << 20;  // below this the faults cost little
  constexpr size_t kBlock = 16u << 20;   // under the allocator's mapping threshold
  if (expected < kMinimum) return;
  // Keep freed memory at the top of the heap instead of giving it back, and
  // serve blocks up to 32 MiB from the heap, so the region marked below is the
  // one that later allocations use.
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  char* start = static_cast<char*>(sbrk(0));
  std::vector<void*> blocks;
  for (size_t grown = 0; grown < expected; grown += kBlock) blocks.push_back(malloc(kBlock));
  char* end = static_cast<char*>(sbrk(0));
  for (void* b : blocks) free(b);
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)expected;
#endif
}

LargeBuffer::LargeBuffer(size_t size) {
  constexpr size_t kHuge = 2u << 20;
  if (size >= 4 * kHuge) {
    // Over-allocate by one huge page so that the part in use can start on a
    // huge-page boundary, where the kernel can back it with huge pages.
    size_t total = size + kHuge;
    void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      uintptr_t at = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
      ::madvise(reinterpret_cast<void*>(at), (size + kHuge - 1) & ~(kHuge - 1), MADV_HUGEPAGE);
#endif
      block_ = p;
      block_size_ = total;
      data_ = reinterpret_cast<char*>(at);
      return;
    }
  }
  data_ = new char[size > 0 ? size : 1];
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    this->~LargeBuffer();
    data_ = std::exchange(other.data_, nullptr);
    block_ = std::exchange(other.block_, nullptr);
    block_size_ = std::exchange(other.block_size_, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() {
  if (block_ != nullptr) {
    ::munmap(block_, block_size_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  block_ = nullptr;
}

}  // namespace qm::platform
