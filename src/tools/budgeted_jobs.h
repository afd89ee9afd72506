// Runs independent jobs on several threads, as many at once as a memory
// budget allows: the release tool's diffs, each of which holds both files
// and the old file's suffix index while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvx::tools {

struct BudgetedJob {
  uint64_t memory = 0;  // what the job holds at its peak (an estimate)
  // Runs on one of the threads; false stops the start of further jobs.
  std::function<bool()> run;
};

// Starts the jobs on up to `threads` threads, the most expensive first,
// each as soon as the memory of the running jobs plus its own stays within
// `budget`. A job that alone exceeds the budget runs when no other job
// runs, so every job runs unless one fails first. Returns once every
// started job has ended: true when all ran and succeeded. With one thread,
// or when no thread can be started, the jobs run on the calling thread.
bool RunBudgetedJobs(std::vector<BudgetedJob> jobs, uint64_t budget, unsigned threads);

}  // namespace kvx::tools
