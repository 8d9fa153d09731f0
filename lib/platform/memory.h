#pragma once

#include <cstddef>
#include <utility>

namespace qm::platform {

// Prepares the allocator for building a tree of about `expected` bytes of
// small objects. On Linux the heap is grown once and marked for transparent
// huge pages, which cuts the page faults of a large load about tenfold; on
// other systems, and for small inputs, nothing happens.
void PrepareHeap(size_t expected);

// Uninitialised memory for one large buffer that lives until the process
// ends or the buffer is released. On Linux a large one is placed on huge
// pages, so that filling it with a 100 MB file costs fifty page faults
// instead of twenty-five thousand.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(size_t size);
  LargeBuffer(LargeBuffer&& other) noexcept { *this = std::move(other); }
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();

  char* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  char* data_ = nullptr;
  void* block_ = nullptr;  // what was allocated, to give back
  size_t block_size_ = 0;
};

}  // namespace qm::platform
