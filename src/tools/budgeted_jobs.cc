#include "tools/budgeted_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kvx::tools {
namespace {

// The jobs not yet started, and what the running ones hold. Guarded by
// `mutex`; every change is announced on `changed`.
class JobQueue {
 public:
  JobQueue(std::vector<BudgetedJob> jobs, uint64_t budget)
      : jobs_(std::move(jobs)), budget_(budget) {
    // Most expensive first: the long jobs start early, the small ones fill
    // the gaps and the end.
    std::stable_sort(jobs_.begin(), jobs_.end(), [](const BudgetedJob& a, const BudgetedJob& b) {
      return a.memory > b.memory;
    });
    started_.assign(jobs_.size(), false);
    left_ = jobs_.size();
  }

  // Runs jobs on this thread until none is left (or one failed).
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      size_t index = 0;
      changed_.wait(lock, [&] { return failed_ || left_ == 0 || Pick(&index); });
      if (failed_ || left_ == 0) return;
      started_[index] = true;
      --left_;
      held_ += jobs_[index].memory;
      ++running_;
      lock.unlock();
      const bool ok = jobs_[index].run();
      lock.lock();
      held_ -= jobs_[index].memory;
      --running_;
      if (!ok) failed_ = true;
      changed_.notify_all();
    }
  }

  bool succeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_ && left_ == 0 && running_ == 0;
  }

 private:
  // The first job not started that fits beside the running ones; any job
  // when none runs.
  bool Pick(size_t* index) const {
    for (size_t i = 0; i < jobs_.size(); ++i) {
      if (started_[i]) continue;
      if (running_ == 0 || held_ + jobs_[i].memory <= budget_) {
        *index = i;
        return true;
      }
    }
    return false;
  }

  std::vector<BudgetedJob> jobs_;
  const uint64_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> started_;
  size_t left_ = 0;
  size_t running_ = 0;
  uint64_t held_ = 0;
  bool failed_ = false;
};

}  // namespace

bool RunBudgetedJobs(std::vector<BudgetedJob> jobs, uint64_t budget, unsigned threads) {
  const size_t count = jobs.size();
  JobQueue queue(std::move(jobs), budget);
  std::vector<std::thread> workers;
  const unsigned wanted = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), count));
  for (unsigned i = 1; i < wanted; ++i) {
    try {
      workers.emplace_back([&queue] { queue.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads; the calling thread works too
    }
  }
  queue.Work();
  for (std::thread& worker : workers) worker.join();
  return queue.succeeded();
}

}  // namespace kvx::tools
