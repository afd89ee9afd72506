// The pre-download of the next release: what exists on disk, which release
// it is, and what the player asked for. The machine that runs it lives on
// the worker; the UI reads these values to draw the pre-download panel.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kvx::context {

struct PreDownloadRecord {
  // Names of the subfolders of the pre-download folder (worker start-up).
  // Worker thread only.
  std::vector<std::string> folders;
  std::atomic<uint64_t> size{0};  // bytes
  // A pre-download should run; a run that stopped it resumes it later.
  std::atomic<bool> wanted{false};
  std::atomic<bool> pausedByUser{false};
  // The machine's stage (0 when none runs; 5 while its files transfer), for
  // the UI, which must not touch the machine itself.
  std::atomic<int32_t> stage{0};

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
