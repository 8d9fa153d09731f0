#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/util/workers.h"

namespace qm {

// Whether work may be split over threads at all: tests turn it off to
// compare an outcome with the one of a single thread.
inline std::atomic<bool> second_thread_allowed{true};

// The processors of the machine, asked once: the C library reads a system
// file each time.
inline unsigned Processors() {
  static const unsigned n = std::thread::hardware_concurrency();
  return n;
}

// Whether a second thread can run at the same time as this one.
inline bool HasSecondProcessor() {
  return second_thread_allowed.load(std::memory_order_relaxed) && Processors() >= 2;
}

// Runs first on this thread and second on another at the same time when
// together is true (and a thread can be had), else one after the other;
// returns when both are done. The two must not change anything the other
// reads or changes, and whatever they report must not depend on which ran
// first.
template <class First, class Second>
void SideBySide(bool together, First& first, Second& second) {
  std::thread other;
  if (together) {
    try {
      other = std::thread(std::ref(second));
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
  }
  first();
  if (other.joinable()) {
    other.join();
  } else {
    second();
  }
}

// At most this many threads share out one piece of work (InParts: the
// workers and the caller).
inline constexpr size_t kMostParts = 4;

// How many parts work may go in at once: one per processor, up to most;
// one when a second thread is not allowed or not there.
inline size_t PartsAtOnce(size_t most = kMostParts) {
  if (!HasSecondProcessor()) return 1;
  return std::clamp<size_t>(Processors(), 2, std::max<size_t>(most, 2));
}

// The entries [first, second) of n that part k of parts takes: even shares,
// the last one with the rest.
inline std::pair<size_t, size_t> PartOf(size_t n, size_t parts, size_t k) {
  return {n / parts * k, k + 1 == parts ? n : n / parts * (k + 1)};
}

// Runs part(0) to part(parts - 1), up to kMostParts of them at the same
// time as far as threads are there: on the run's workers and on this thread,
// which takes the parts no worker took in time. Parts are taken in order of
// k; there may be more of them than threads, each thread taking the next
// once it is done with one. Returns when all are done. The parts must keep
// to the rules of SideBySide among them, and must not wait for one another.
template <class Part>
void InParts(size_t parts, Part& part) {
  if (parts <= 1) {
    part(size_t{0});
    return;
  }
  Workers::Shared(kMostParts - 1)
      .Run(parts, [](void* p, size_t k) { (*static_cast<Part*>(p))(k); }, &part);
}

}  // namespace qm
