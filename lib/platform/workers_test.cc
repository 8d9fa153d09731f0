#include "lib/platform/workers.h"

#include "lib/platform/processors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qm::platform {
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
// Four processors, whatever the machine has: three workers.
class WorkersTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUsableProcessorsForTesting(4); }
  void TearDown() override { SetUsableProcessorsForTesting(0); }
};

TEST_F(WorkersTest, EachPartOnceFromSeveralCallers) {
  Workers& workers = Workers::Shared();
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
TEST_F(WorkersTest, CallFromInsideATask) {
  struct Outer {
    std::atomic<int> inner_done{0};
    static void Task(void* c, size_t) {
      auto* outer = static_cast<Outer*>(c);
      Counts counts(8);
      Workers::Shared().Run(8, &Counts::Task, &counts);
      if (counts.EachOnce()) ++outer->inner_done;
    }
  } outer;
  Workers::Shared().Run(6, &Outer::Task, &outer);
  EXPECT_EQ(outer.inner_done.load(), 6);
}

// Background work runs at the same time as its caller: here the caller
// waits for it to begin, which only a thread of its own can do. A task is
// refused when no worker is free, and then does not run.
TEST_F(WorkersTest, BackgroundWorkRunsBesideTheCaller) {
  std::atomic<int> began{0};
  std::atomic<bool> go{false};
  std::vector<Background> tasks(3);
  for (Background& task : tasks) {
    ASSERT_TRUE(task.Start([&] {
      ++began;
      while (!go.load()) std::this_thread::yield();
    }));
  }
  while (began.load() < 3) std::this_thread::yield();
  EXPECT_GE(Workers::Shared().size(), 3u);
  // All three workers are busy.
  Background refused;
  bool ran = false;
  EXPECT_FALSE(refused.Start([&] { ran = true; }));
  refused.Wait();
  go = true;
  for (Background& task : tasks) task.Wait();
  EXPECT_FALSE(ran);
  // Free again: parts of a call are shared once more.
  Counts counts(64);
  Workers::Shared().Run(64, &Counts::Task, &counts);
  EXPECT_TRUE(counts.EachOnce());
}

// A worker whose background work has ended is free again by the time its
// waiter goes on: the work that the waiter hands out next, on every worker,
// is never refused (readers ahead, then the encoders' helpers, then the
// readers of the next document, each right after the one before).
TEST(Workers, AWorkerIsFreeOnceItsWaiterGoesOn) {
  SetUsableProcessorsForTesting(2);  // one worker: every round needs it back
  std::atomic<int> ran{0};
  int refused = 0;
  for (int round = 0; round < 5000; ++round) {
    Background task;
    if (!task.Start([&] { ++ran; })) ++refused;
    task.Wait();
  }
  SetUsableProcessorsForTesting(0);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(ran.load(), 5000);
}

// With one processor nothing runs beside: no worker, no background task.
TEST(Workers, OneProcessorStartsNothing) {
  SetUsableProcessorsForTesting(1);
  Background task;
  bool ran = false;
  EXPECT_FALSE(task.Start([&] { ran = true; }));
  task.Wait();
  EXPECT_FALSE(ran);
  SetUsableProcessorsForTesting(0);
}

}  // namespace
}  // namespace qm::platform
