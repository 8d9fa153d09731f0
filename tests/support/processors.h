#pragma once

// Test support: the processors the program counts, set for as long as an
// object lives, so that a test of work split over threads splits it on any
// machine (and one of work done alone does it alone).

#include "lib/platform/processors.h"

namespace qm::testsupport {

class Processors {
 public:
  explicit Processors(unsigned n) { platform::SetUsableProcessorsForTesting(n); }
  ~Processors() { platform::SetUsableProcessorsForTesting(0); }
  Processors(const Processors&) = delete;
  Processors& operator=(const Processors&) = delete;
};

}  // namespace qm::testsupport
