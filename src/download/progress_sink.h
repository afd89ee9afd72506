// Where the engine's figures for the player go: the overall speed, the bytes
// done of the run, and pause changes. The launcher turns them into messages
// for the windows; tests record them.
#pragma once

#include <cstdint>
#include <functional>

#include "context/engine_events.h"

namespace kvx::download {

class ProgressSink {
 public:
  virtual ~ProgressSink();
  // Time left at the current speed (0 when unknown) and the speed itself.
  virtual void OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) = 0;
  virtual void OnProgress(int64_t totalBytes, int64_t doneBytes) = 0;
  virtual void OnPaused(bool paused) = 0;
};

// The figures as engine events for the windows, handed to `publish`;
// `run` tells whose transfers they describe at the moment they are taken.
class EngineEventSink : public ProgressSink {
 public:
  using PublishFunction = std::function<void(context::EngineEvent event)>;
  using RunFunction = std::function<context::DownloadRun()>;
  EngineEventSink(PublishFunction publish, RunFunction run)
      : publish_(std::move(publish)), run_(std::move(run)) {}

  void OnSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) override;
  void OnProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnPaused(bool paused) override;

 private:
  context::DownloadRun Run() const { return run_ ? run_() : context::DownloadRun::kUpdate; }

  PublishFunction publish_;
  RunFunction run_;
};

}  // namespace kvx::download
