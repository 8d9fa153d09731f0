#pragma once

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

namespace qm {

// Whether work may be split over threads at all: tests turn it off to
// compare an outcome with the one of a single thread.
inline std::atomic<bool> second_thread_allowed{true};

// Whether a second thread can run at the same time as this one.
inline bool HasSecondProcessor() {
  return second_thread_allowed.load(std::memory_order_relaxed) &&
         std::thread::hardware_concurrency() >= 2;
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

}  // namespace qm
