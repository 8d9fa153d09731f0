/*
 * Serves 8-byte draws from a shared buffer and refills it from the reader when it runs out. Both
 * positions start at 0, so the first draw triggers the first fill. The lock covers the refill and
 * the copy; the integer is assembled from a local array afterwards.
 */
#include "lib/rand/securesource.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/platform/output.h"

namespace qm::rand {
namespace {

[[noreturn]] void Stop(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  platform::Stderr().WriteLine(line);
  // Ends the process without running static destructors or exit handlers.
  std::_Exit(1);
}

}  // namespace

int64_t SecureSource::Int63() {
  uint8_t bytes[8];
  {
    std::lock_guard<std::mutex> lock(mut_);
    size_t have = 0;
    while (have < sizeof bytes) {
      if (pos_ == end_) {
        if (Error err = reader_(std::span<uint8_t>(buf_))) {
          Stop("randomness failure: " + err.message());
        }
        pos_ = 0;
        end_ = buf_.size();
      }
      while (have < sizeof bytes && pos_ < end_) bytes[have++] = buf_[pos_++];
    }
  }
  uint64_t v = 0;
  for (uint8_t b : bytes) v = v << 8 | b;
  return static_cast<int64_t>(v & ~(uint64_t{1} << 63));
}

void SecureSource::Seed(int64_t) {
  Stop("SecureSource is not seedable");
}

}  // namespace qm::rand
