#include "lib/rand/random.h"

namespace qm::rand {
namespace {

// Made on first use, safely from any thread. Never destroyed, so that a task
// still running while the process exits can keep drawing from it.
SecureSource& Generator() {
  static SecureSource* source = new SecureSource();
  return *source;
}

}  // namespace

void Init() {
  Generator();
}

int64_t Int63n(Source& source, int64_t n) {
  if (n <= 0) return 0;
  // The largest multiple of n that fits in 63 bits bounds the accepted draws.
  const uint64_t range = uint64_t{1} << 63;
  const int64_t max = static_cast<int64_t>(range - 1 - range % static_cast<uint64_t>(n));
  int64_t v = source.Int63();
  while (v > max) v = source.Int63();
  return v % n;
}

std::string String(Source& source, size_t n) {
  std::string out(n, '\0');
  for (char& c : out) {
    c = kAlphabet[static_cast<size_t>(Int63n(source, static_cast<int64_t>(kAlphabet.size())))];
  }
  return out;
}

std::string String(size_t n) {
  return String(Generator(), n);
}

}  // namespace qm::rand
