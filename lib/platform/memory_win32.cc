#include "lib/platform/memory.h"

namespace qm::platform {

void PrepareHeap(size_t) {}

LargeBuffer::LargeBuffer(size_t size) : data_(new char[size > 0 ? size : 1]) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    delete[] data_;
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() {
  delete[] data_;
}

}  // namespace qm::platform
