/*
 * Runs a patch on a helper thread and publishes its result through an atomic flag.
 */
#include "update/patch_job.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace kvx::update {

PatchJob::PatchJob(PatchRequest request) : request_(std::move(request)) {
  try {
    thread_ = std::thread(&PatchJob::Run, this);
  } catch (const std::system_error&) {
    Run();
  }
}

PatchJob::~PatchJob() {
  if (thread_.joinable()) thread_.join();
}

void PatchJob::Run() {
  outcome_ = ApplyCheckedPatch(request_, &code_);
  // Stored last: a reader that sees true also sees outcome_ and code_.
  done_.store(true, std::memory_order_release);
}

size_t ParallelPatchJobs() {
  if (const char* forced = std::getenv("KVX_PATCH_JOBS")) {
    const long jobs = std::strtol(forced, nullptr, 10);
    if (jobs >= 1 && jobs <= 8) return static_cast<size_t>(jobs);
  }
  // May be 0 when unknown, which the clamp lifts to 1; 6 processors give 3, and 16 give 4.
  const size_t processors = std::thread::hardware_concurrency();
  return std::clamp<size_t>(processors / 2, 1, 4);
}

}  // namespace kvx::update
