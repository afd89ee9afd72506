/*
 * Wraps each figure in an event stamped with the run current at that call and passes it to
 * publish_, which must be callable: an empty std::function throws.
 */
#include "download/progress_sink.h"

namespace kvx::download {

ProgressSink::~ProgressSink() = default;

void EngineEventSink::OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) {
  publish_(context::DownloadSpeed{Run(), remainingSeconds, bytesPerSecond});
}

void EngineEventSink::OnProgress(int64_t totalBytes, int64_t doneBytes) {
  publish_(context::DownloadProgress{Run(), totalBytes, doneBytes});
}

void EngineEventSink::OnPaused(bool paused) { publish_(context::DownloadPaused{Run(), paused}); }

}  // namespace kvx::download
