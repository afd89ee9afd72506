// The pre-download of the next release: what exists on disk, which release
// it is, and what the player asked for. The machine that runs it lives on
// the worker; the UI reads these values to draw the pre-download panel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::context {

struct PreDownloadRecord {
  // Names of the subfolders of the pre-download folder (worker start-up).
  std::vector<std::string> folders;
  std::string version;
  std::atomic<uint64_t> size{0};  // bytes
  // A pre-download should run; a run that stopped it resumes it later.
  std::atomic<bool> wanted{false};
  std::atomic<bool> pausedByUser{false};
};

}  // namespace kvx::context
