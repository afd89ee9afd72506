// Switches the gate service's answer sets for the following runs (the
// launcher run takes them from its "Others" object). Written on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace kvx::context {

struct GateSwitches {
  // "ActivityAddr": base address of the activity page when the server
  // settings name none. Set on the worker, read by the window.
  // Every gate answer that names a page counts, even with the same address:
  // the window tries a page that failed to load again with the next answer.
  void SetActivityAddress(std::string address) {
    std::lock_guard<std::mutex> lock(activityMutex_);
    activityAddress_ = std::move(address);
    ++activityAnswers_;
  }
  std::string ActivityAddress() const {
    std::lock_guard<std::mutex> lock(activityMutex_);
    return activityAddress_;
  }
  uint64_t ActivityAnswerCount() const {
    std::lock_guard<std::mutex> lock(activityMutex_);
    return activityAnswers_;
  }
  // "PatchOption": 0 no patches, 1 patches applied in memory, 2 and up
  // streamed.
  int32_t patchOption = 2;
  // "UseWebExtraParam": file requests carry the extra query parameter.
  bool useWebExtraParam = false;
  // "PreDlcCheck": files taken over from a pre-download are checked.
  std::atomic<bool> preDownloadCheck{false};

 private:
  mutable std::mutex activityMutex_;
  std::string activityAddress_;
  uint64_t activityAnswers_ = 0;
};

}  // namespace kvx::context
