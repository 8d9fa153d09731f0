#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "lib/platform/random.h"
#include "lib/util/error.h"

namespace qm::rand {

// A supply of uniformly distributed integers from 0 to 2^63 - 1.
class Source {
 public:
  virtual ~Source() = default;
  virtual int64_t Int63() = 0;
};

// Fills the whole of a buffer with random bytes, or fails.
using ByteReader = Error (*)(std::span<uint8_t>);

// Integers made from the operating system's cryptographically secure bytes:
// 8 bytes per draw, read big-endian with the top bit cleared. The bytes pass
// through a 4096-byte buffer so that short draws rarely reach the system.
// Safe for concurrent use: each draw holds the lock for its 8 bytes.
//
// If the system cannot deliver bytes, the program stops: "randomness
// failure: " and the error text go to standard error and the process exits
// with status 1. There is no weaker source worth falling back to for the
// secrets made from these numbers, and callers have no way to recover.
class SecureSource final : public Source {
 public:
  // The reader is replaceable for tests; the program uses the system's.
  explicit SecureSource(ByteReader reader = platform::SecureRandomBytes) : reader_(reader) {}
  SecureSource(const SecureSource&) = delete;
  SecureSource& operator=(const SecureSource&) = delete;

  int64_t Int63() override;

  // The source has no state to seed; a call is a programming error and stops
  // the program with "SecureSource is not seedable".
  [[noreturn]] void Seed(int64_t seed);

 private:
  ByteReader reader_;
  std::mutex mut_;
  std::array<uint8_t, 4096> buf_{};
  size_t pos_ = 0;  // next unread byte of buf_
  size_t end_ = 0;  // end of the valid bytes of buf_
};

}  // namespace qm::rand
