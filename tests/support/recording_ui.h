// The user interface of a test: records every window message and dialog
// request the core sends. Message boxes stay open (their callbacks are
// kept) until the test answers them; the skin reload continues at once.
// Any thread may post; a test thread may wait for a message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "context/ui_sink.h"

namespace kvx::test {

struct UiMessage {
  uint32_t message = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};

class RecordingUi : public context::UiSink {
 public:
  void PostToMainWindow(uint32_t message, int64_t wParam, int64_t lParam) override;
  void ShowMessageBox(context::MessageBoxRequest request) override;
  void ShowOptionsBox(context::OptionsBoxRequest request) override;
  void ReloadSkin(std::function<void()> then) override;

  // Every message posted so far, in order, or those of one number.
  std::vector<UiMessage> Messages() const;
  std::vector<UiMessage> Messages(uint32_t message) const;
  // Forgets the messages posted so far.
  void ClearMessages();
  // Blocks until `count` messages of this number were posted in all; false
  // after `timeout`.
  bool WaitForMessages(uint32_t message, size_t count, std::chrono::milliseconds timeout);

  // The requests shown so far; the test answers a box by calling its done.
  // Only the test thread may use these while the core is quiet.
  std::vector<context::MessageBoxRequest>& boxes() { return boxes_; }
  std::vector<context::OptionsBoxRequest>& optionBoxes() { return optionBoxes_; }
  // Content ids of the boxes shown so far.
  std::vector<std::string> BoxContents() const;
  int reloads() const;

 private:
  size_t CountLocked(uint32_t message) const;

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<UiMessage> messages_;
  std::vector<context::MessageBoxRequest> boxes_;
  std::vector<context::OptionsBoxRequest> optionBoxes_;
  int reloads_ = 0;
};

}  // namespace kvx::test
