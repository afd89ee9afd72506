// The user interface of a run without a window: progress events become one
// console progress line, message boxes are printed as text and answered
// with their default, and the skin reload is a no-op that continues at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

#include "context/ui_sink.h"

namespace kvx::app {

class HeadlessUi : public context::UiSink {
 public:
  explicit HeadlessUi(std::ostream& out) : out_(out) {}

  void Publish(context::EngineEvent event) override;
  // Single-button boxes are answered 1 (confirmed), the others 0 (no).
  void ShowMessageBox(context::MessageBoxRequest request) override;
  // Answered with the initial choice.
  void ShowOptionsBox(context::OptionsBoxRequest request) override;
  void ReloadSkin(std::function<void()> then) override;

  // Ends the progress line, if one is open.
  void FinishLine();

 private:
  void DrawLine(bool force);

  std::ostream& out_;
  std::mutex mutex_;
  int64_t percent_ = -1;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t speed_ = 0;
  int64_t remaining_ = 0;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// English text of the string ids the update engine shows, for the console;
// the id itself when it is not one of them.
std::string ConsoleText(const context::UiText& text);

}  // namespace kvx::app
