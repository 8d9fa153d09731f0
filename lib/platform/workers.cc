#include "lib/platform/workers.h"

#include <algorithm>
#include <system_error>

#include "lib/platform/processors.h"

namespace qm::platform {

Workers& Workers::Shared() {
  // Never destroyed: the workers wait for work until the process ends, and
  // a destructor run at exit would have to wake and join them for nothing.
  static Workers* const workers = new Workers();
  return *workers;
}

size_t Workers::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_;
}

size_t Workers::Grow() {
  const size_t want = std::min<size_t>(UsableProcessors() - 1, kMostWorkers);
  while (threads_ < want && !no_more_) {
    try {
      std::thread([this] { Loop(); }).detach();
      ++threads_;
      ++idle_;  // counted at once, so that work handed to it now waits for it
    } catch (const std::system_error&) {
      no_more_ = true;  // fewer workers: the callers take what is left
    }
  }
  return std::min(want, threads_);
}

Workers::Job* Workers::Open() const {
  for (Job* job : jobs_) {
    if (job->next.load(std::memory_order_relaxed) < job->n && job->users < job->helpers) {
      return job;
    }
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
    // A background task was promised to an idle worker: it comes first.
    wake_.wait(lock, [&] { return !background_.empty() || (job = Open()) != nullptr; });
    --idle_;
    if (!background_.empty()) {
      Background* background = background_.front();
      background_.pop_front();
      ++in_background_;
      lock.unlock();
      background->work_();
      lock.lock();
      --in_background_;
      ++idle_;
      // Counted free before its waiter goes on, so that the work the waiter
      // hands out next finds this worker (it may take it before it waits).
      lock.unlock();
      background->Finish();
      lock.lock();
      continue;
    } else {
      // While a worker is inside a job, its caller waits before the job
      // goes out of scope.
      ++job->users;
      lock.unlock();
      Take(*job);
      lock.lock();
      if (--job->users == 0) left_.notify_all();
    }
    ++idle_;
  }
}

void Workers::Run(size_t n, void (*task)(void* context, size_t k), void* context) {
  Job job{task, context, n};
  bool shared = false;
  if (n > 1) {
    std::lock_guard<std::mutex> lock(mu_);
    job.helpers = Grow();
    shared = job.helpers > 0;
    if (shared) jobs_.push_back(&job);
  }
  if (shared) shared_runs_.fetch_add(1, std::memory_order_relaxed);
  if (shared) wake_.notify_all();
  Take(job);
  if (!shared) return;
  // Every k was taken; those a worker took are done once it left the job.
  std::unique_lock<std::mutex> lock(mu_);
  jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  left_.wait(lock, [&] { return job.users == 0; });
}

bool Workers::Start(Background& background) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t allowed = Grow();
    if (idle_ <= background_.size() || in_background_ + background_.size() >= allowed) {
      return false;
    }
    background_.push_back(&background);
  }
  background_runs_.fetch_add(1, std::memory_order_relaxed);
  wake_.notify_all();
  return true;
}

bool Background::Start(std::function<void()> work) {
  Wait();
  work_ = std::move(work);
  {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = true;
  }
  if (Workers::Shared().Start(*this)) return true;
  std::lock_guard<std::mutex> lock(mu_);
  running_ = false;
  work_ = nullptr;
  return false;
}

void Background::Finish() {
  // Nothing of this object is touched once the waiter may go on.
  std::lock_guard<std::mutex> lock(mu_);
  running_ = false;
  ended_.notify_all();
}

void Background::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  ended_.wait(lock, [&] { return !running_; });
}

}  // namespace qm::platform
