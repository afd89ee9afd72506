#include "download/progress_sink.h"

#include "context/window_messages.h"

namespace kvx::download {

ProgressSink::~ProgressSink() = default;

void WindowMessageSink::OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) {
  post_(LM_DOWNLOAD_SPEED, remainingSeconds, bytesPerSecond);
}

void WindowMessageSink::OnProgress(int64_t totalBytes, int64_t doneBytes) {
  post_(LM_DOWNLOAD_PROGRESS, totalBytes, doneBytes);
}

void WindowMessageSink::OnPaused(bool paused) { post_(LM_DOWNLOAD_PAUSED, 0, paused ? 1 : 0); }

}  // namespace kvx::download
