#include "lib/util/workers.h"

#include <algorithm>
#include <system_error>

namespace qm {

Workers& Workers::Shared(size_t threads) {
  // Never destroyed: the workers wait for work until the process ends, and
  // a destructor run at exit would have to wake and join them for nothing.
  static Workers* const workers = new Workers(threads);
  return *workers;
}

Workers::Workers(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
      break;  // fewer workers: the callers take what is left
    }
  }
  for (std::thread& t : threads_) t.detach();
}

Workers::Job* Workers::Open() const {
  for (Job* job : jobs_) {
    if (job->next.load(std::memory_order_relaxed) < job->n) return job;
  }
  return nullptr;
}

void Workers::Take(Job& job) {
  for (size_t k = job.next.fetch_add(1); k < job.n; k = job.next.fetch_add(1)) {
    job.task(job.context, k);
  }
}

void Workers::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    Job* job = nullptr;
    wake_.wait(lock, [&] { return (job = Open()) != nullptr; });
    // While a worker is inside a job, its caller waits before the job goes
    // out of scope.
    ++job->users;
    lock.unlock();
    Take(*job);
    lock.lock();
    if (--job->users == 0) left_.notify_all();
  }
}

void Workers::Run(size_t n, void (*task)(void* context, size_t k), void* context) {
  Job job{task, context, n};
  const bool shared = !threads_.empty() && n > 1;
  if (shared) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.push_back(&job);
    }
    wake_.notify_all();
  }
  Take(job);
  if (!shared) return;
  // Every k was taken; those a worker took are done once it left the job.
  std::unique_lock<std::mutex> lock(mu_);
  jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  left_.wait(lock, [&] { return job.users == 0; });
}

}  // namespace qm
