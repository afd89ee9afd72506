#include "tools/budgeted_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kvx::tools {
namespace {

// Tracks what the running jobs hold, as the runner should.
struct Ledger {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t held = 0;
  uint64_t peak = 0;
  int running = 0;
  int peakRunning = 0;
  std::vector<uint64_t> order;

  void Enter(uint64_t memory) {
    std::lock_guard<std::mutex> lock(mutex);
    held += memory;
    peak = std::max(peak, held);
    peakRunning = std::max(peakRunning, ++running);
    order.push_back(memory);
    changed.notify_all();
  }
  void Leave(uint64_t memory) {
    std::lock_guard<std::mutex> lock(mutex);
    held -= memory;
    --running;
  }
  // Waits (up to a few seconds) until `count` jobs have run at once.
  bool AwaitRunning(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return peakRunning >= count; });
  }
};

BudgetedJob Job(
    Ledger* ledger, uint64_t memory, std::function<bool()> body = [] { return true; }) {
  return {memory, [=] {
            ledger->Enter(memory);
            const bool ok = body();
            ledger->Leave(memory);
            return ok;
          }};
}

TEST(BudgetedJobsTest, RunsJobsSideBySideWithinTheBudget) {
  Ledger ledger;
  // The two most expensive jobs fill the budget together and only finish
  // once both run: they must start first, side by side.
  std::vector<BudgetedJob> jobs;
  for (uint64_t memory : {3, 1, 2}) jobs.push_back(Job(&ledger, memory));
  for (int i = 0; i < 2; ++i) {
    jobs.push_back(Job(&ledger, 5, [&] { return ledger.AwaitRunning(2); }));
  }
  for (uint64_t memory : {4, 2}) jobs.push_back(Job(&ledger, memory));
  EXPECT_TRUE(RunBudgetedJobs(std::move(jobs), 10, 4));
  EXPECT_EQ(ledger.order.size(), 7u);
  EXPECT_LE(ledger.peak, 10u);
  EXPECT_EQ(ledger.order[0], 5u);
  EXPECT_EQ(ledger.order[1], 5u);
}

TEST(BudgetedJobsTest, AJobLargerThanTheBudgetRunsAlone) {
  Ledger ledger;
  std::vector<BudgetedJob> jobs;
  for (uint64_t memory : {50, 2, 2, 3}) jobs.push_back(Job(&ledger, memory));
  EXPECT_TRUE(RunBudgetedJobs(std::move(jobs), 8, 3));
  EXPECT_EQ(ledger.order.size(), 4u);
  EXPECT_EQ(ledger.peak, 50u) << "nothing runs beside the oversized job";
}

TEST(BudgetedJobsTest, AFailureStopsTheStartOfFurtherJobs) {
  Ledger ledger;
  std::vector<BudgetedJob> jobs;
  jobs.push_back(Job(&ledger, 9, [] { return false; }));
  for (int i = 0; i < 5; ++i) jobs.push_back(Job(&ledger, 1));
  // One thread: the failing (largest) job runs first, nothing after it.
  EXPECT_FALSE(RunBudgetedJobs(std::move(jobs), 100, 1));
  EXPECT_EQ(ledger.order, std::vector<uint64_t>{9});
}

TEST(BudgetedJobsTest, NoJobsSucceed) { EXPECT_TRUE(RunBudgetedJobs({}, 1, 4)); }

}  // namespace
}  // namespace kvx::tools
