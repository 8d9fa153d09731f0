#include "lib/util/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qm {
namespace {

struct Counts {
  std::vector<std::atomic<int>> runs;
  explicit Counts(size_t n) : runs(n) {}
  static void Task(void* c, size_t k) { ++static_cast<Counts*>(c)->runs[k]; }
  bool EachOnce() const {
    for (const auto& r : runs) {
      if (r.load() != 1) return false;
    }
    return true;
  }
};

// Every k runs once, call after call, from several callers at once: the
// workers and the callers share the k's of each call and never run one
// twice or leave one out, and a call returns only once its k's are done.
TEST(Workers, EachPartOnceFromSeveralCallers) {
  Workers& workers = Workers::Shared(3);
  std::vector<std::thread> callers;
  std::atomic<bool> all_once{true};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (size_t n : {1, 2, 3, 4, 7, 64}) {
        for (int round = 0; round < 200; ++round) {
          Counts counts(n);
          workers.Run(n, &Counts::Task, &counts);
          if (!counts.EachOnce()) all_once = false;
        }
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_TRUE(all_once);
}

// A task that splits its own work again gets it done: the inner call's
// caller takes what no worker is free to take.
TEST(Workers, CallFromInsideATask) {
  struct Outer {
    std::atomic<int> inner_done{0};
    static void Task(void* c, size_t) {
      auto* outer = static_cast<Outer*>(c);
      Counts counts(8);
      Workers::Shared(3).Run(8, &Counts::Task, &counts);
      if (counts.EachOnce()) ++outer->inner_done;
    }
  } outer;
  Workers::Shared(3).Run(6, &Outer::Task, &outer);
  EXPECT_EQ(outer.inner_done.load(), 6);
}

}  // namespace
}  // namespace qm
