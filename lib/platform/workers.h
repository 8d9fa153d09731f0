#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::platform {

class Background;

// The run's threads: the one place where the program makes threads (besides
// the start-up task). They stay for the whole run: a load of a large
// document splits several steps in turn, and making threads for each step
// cost a fifth of a millisecond or more on a virtual machine, a sixth of
// what validating a 10 MB document adds; waking a parked thread costs a
// small part of that.
//
// There is one worker fewer than the processors the process may use (the
// caller is one), up to kMostWorkers, made as they are first needed; none
// with one processor. Where the system gives no thread, there are fewer,
// and the callers do the work themselves: every use below works with any
// number of workers, none included.
class Workers {
 public:
  static constexpr size_t kMostWorkers = 7;

  // The run's workers.
  static Workers& Shared();

  // Runs task(context, k) for every k of [0, n), each once. Workers take
  // k's as they wake, and the calling thread takes those still left, so all
  // are done when this returns, whether or not a worker woke in time: the
  // tasks must not wait for one another. Safe to call from several threads
  // at once, and from inside a task.
  void Run(size_t n, void (*task)(void* context, size_t k), void* context);

  // For tests: how many workers there are now, how many calls of Run were
  // shared with them, and how many background tasks they started.
  size_t size();
  size_t shared_runs() const { return shared_runs_.load(); }
  size_t background_runs() const { return background_runs_.load(); }

 private:
  friend class Background;

  struct Job {
    void (*task)(void*, size_t);
    void* context;
    size_t n;
    std::atomic<size_t> next{0};
    size_t helpers = 0;  // the most workers that may join it
    size_t users = 0;    // workers inside the job, under mu_
  };

  Workers() = default;
  // Makes workers up to the number the processors allow, and returns that
  // number (which a test may lower below the workers made); under mu_.
  size_t Grow();
  void Loop();
  // A job that has k's left to take, or null; under mu_.
  Job* Open() const;
  static void Take(Job& job);
  // Hands background to a worker that has nothing to do; false when none
  // has.
  bool Start(Background& background);

  std::mutex mu_;
  std::condition_variable wake_;        // a job or a background task came
  std::condition_variable left_;        // a worker left a job
  std::vector<Job*> jobs_;              // under mu_
  std::deque<Background*> background_;  // under mu_: promised to idle workers
  size_t idle_ = 0;                     // workers waiting for work, under mu_
  size_t in_background_ = 0;            // workers running background tasks, under mu_
  size_t threads_ = 0;                  // under mu_
  bool no_more_ = false;                // the system gave no further thread
  std::atomic<size_t> shared_runs_{0};
  std::atomic<size_t> background_runs_{0};
};

// A piece of work that runs on a worker of its own while the caller goes on
// with its own work, for work that has to run at the same time as the
// caller's (a reader ahead of the decoder, a syntax check beside a walk, an
// encoder of blocks ahead of the writer): Workers::Run would let the caller
// do it first.
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { Wait(); }

  // Starts work on a worker that has nothing else to do, and true; false
  // when none has (and work does not run): the caller does without it, or
  // does it itself.
  bool Start(std::function<void()> work);
  // Returns once the work has ended; at once when it never started.
  void Wait();

 private:
  friend class Workers;
  // Marks the work ended, once it ran, and lets the waiter go on.
  void Finish();

  std::function<void()> work_;
  std::mutex mu_;
  std::condition_variable ended_;
  bool running_ = false;  // under mu_
};

}  // namespace qm::platform
