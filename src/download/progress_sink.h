// Where the engine's figures for the player go: the overall speed, the bytes
// done of the run, and pause changes. The launcher turns them into messages
// to the main window; tests record them.
#pragma once

#include <cstdint>
#include <functional>

namespace kvx::download {

class ProgressSink {
 public:
  virtual ~ProgressSink();
  // Time left at the current speed (0 when unknown) and the speed itself.
  virtual void OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) = 0;
  virtual void OnProgress(int64_t totalBytes, int64_t doneBytes) = 0;
  virtual void OnPaused(bool paused) = 0;
};

// The figures as main-window messages: LM_DOWNLOAD_SPEED (remaining, speed),
// LM_DOWNLOAD_PROGRESS (total, done) and LM_DOWNLOAD_PAUSED (0, 1 paused or
// 0 resumed), handed to `post`.
class WindowMessageSink : public ProgressSink {
 public:
  using PostFunction = std::function<void(uint32_t message, int64_t wParam, int64_t lParam)>;
  explicit WindowMessageSink(PostFunction post) : post_(std::move(post)) {}

  void OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) override;
  void OnProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnPaused(bool paused) override;

 private:
  PostFunction post_;
};

}  // namespace kvx::download
