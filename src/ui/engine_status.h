// What the windows need to know about the worker's update engine. The worker
// publishes a whole snapshot after every beat and before every event; the
// windows read it whole, so none sees the state kind of one moment with the
// target or pause of another. The windows never read the worker's state
// objects themselves: a state may be replaced (and deleted) at any moment.
#pragma once

#include <mutex>

#include "update/engine_kinds.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

// One moment of the engine.
struct EngineSnapshot {
  // Of the current state; kBase without one.
  update::StateKind kind = update::StateKind::kBase;
  update::UpdateTarget target = update::kLauncherTarget;
  bool paused = false;       // the download engine's pause flag
  bool preDownload = false;  // a pre-download machine exists

  // Busy: a launcher run, or a game run in one of its working states
  // (prepare to apply). The game-start and failure states rest.
  bool Busy() const;
};

class EngineStatus {
 public:
  // Worker thread (or a test standing in for it): replaces the snapshot.
  void Publish(const EngineSnapshot& snapshot);
  // Any thread: the latest snapshot.
  EngineSnapshot Current() const;

 private:
  mutable std::mutex mutex_;
  EngineSnapshot snapshot_;
};

// Worker thread: takes the snapshot from the engine and context.
void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status);

}  // namespace kvx::ui
