// One patch applied and checked on a helper thread. The apply state runs
// several at once, so a release that changes many large files is patched on
// as many cores, and the worker thread keeps ticking while a file of
// hundreds of MiB is rebuilt.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "update/patched_file.h"

namespace kvx::update {

class PatchJob {
 public:
  // Starts the job; when no thread can be started it runs before the
  // constructor returns.
  explicit PatchJob(PatchRequest request);
  // Waits for the helper: the job owns its request and nothing else.
  ~PatchJob();
  PatchJob(const PatchJob&) = delete;
  PatchJob& operator=(const PatchJob&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Valid once Done() is true.
  PatchOutcome outcome() const { return outcome_; }
  int code() const { return code_; }

 private:
  void Run();

  PatchRequest request_;
  PatchOutcome outcome_ = PatchOutcome::kFailed;
  int code_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// How many patches the apply state runs at once on this machine: half the
// processors, as each job keeps a second thread busy with the output's
// digest, and no more than four so the disk is not asked for more streams
// than it can serve. On two processors that is one: measured there, a
// second job only made both slower. KVX_PATCH_JOBS (1 to 8) overrides it.
size_t ParallelPatchJobs();

}  // namespace kvx::update
