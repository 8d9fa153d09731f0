#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

// Threads that stay for the whole run and take the parts of work split up
// by InParts. A load of a large document splits four steps in turn; making
// the threads for each step cost a fifth of a millisecond or more on a
// virtual machine, a sixth of what validating a 10 MB document adds.
// Waking a parked thread costs a small part of that.
class Workers {
 public:
  // The run's workers (up to `threads`, made the first time they are asked
  // for; fewer when the system gives fewer).
  static Workers& Shared(size_t threads);

  // Runs task(context, k) for every k of [0, n), each once. Workers take
  // k's as they wake, and the calling thread takes those still left, so all
  // are done when this returns, whether or not a worker woke in time: the
  // tasks must not wait for one another. Safe to call from several threads
  // at once, and from inside a task.
  void Run(size_t n, void (*task)(void* context, size_t k), void* context);

 private:
  struct Job {
    void (*task)(void*, size_t);
    void* context;
    size_t n;
    std::atomic<size_t> next{0};
    size_t users = 0;  // workers inside the job, under mu_
  };

  explicit Workers(size_t threads);
  void Loop();
  // A job that has k's left to take, or null; under mu_.
  Job* Open() const;
  static void Take(Job& job);

  std::mutex mu_;
  std::condition_variable wake_;  // a job came
  std::condition_variable left_;  // a worker left a job
  std::vector<Job*> jobs_;        // under mu_
  std::vector<std::thread> threads_;
};

}  // namespace qm
