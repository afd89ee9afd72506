// The pre-download of the next release: what exists on disk, which release
// it is, and what the player asked for. The machine that runs it lives on
// the worker; the UI reads these values to draw the pre-download panel.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_owned.h"
#include "base/thread_registry.h"

namespace kvx::context {

// Where the pre-download machine stands.
enum PreDownloadStage : int32_t {
  kStageIdle = 0,  // no machine, or after its end while a failure box is open
  kStageGate = 2,
  kStageReleaseMap = 3,
  kStagePatchList = 4,
  kStageDownload = 5,  // the probe, then the files
  kStageFinish = 6,
  kStageFailed = 7,
};

struct PreDownloadRecord {
  // Names of the subfolders of the pre-download folder (worker start-up).
  base::ThreadOwned<std::vector<std::string>, base::kWorkerThreadId> folders;
  std::atomic<uint64_t> size{0};  // bytes
  // A pre-download should run; a run that stopped it resumes it later.
  std::atomic<bool> wanted{false};
  std::atomic<bool> pausedByUser{false};
  // The machine's stage, for the UI and the download figures, which must not
  // touch the machine itself.
  std::atomic<PreDownloadStage> stage{kStageIdle};

  // The offered release ("A_B_C"), empty when none is known. The worker
  // sets it; the UI reads it to find the release's folder.
  std::string Version() const {
    std::lock_guard<std::mutex> lock(versionMutex_);
    return version_;
  }
  void SetVersion(std::string version) {
    std::lock_guard<std::mutex> lock(versionMutex_);
    version_ = std::move(version);
  }

 private:
  mutable std::mutex versionMutex_;
  std::string version_;
};

}  // namespace kvx::context
