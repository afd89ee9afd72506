// What the windows need to know about the worker's update engine, published
// by the worker as plain atomics. The windows never read the worker's state
// objects themselves: a state may be replaced (and deleted) at any moment.
#pragma once

#include <atomic>
#include <cstdint>

#include "update/engine_kinds.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

struct EngineStatus {
  // Of the current state; kBase without one.
  std::atomic<update::StateKind> kind{update::StateKind::kBase};
  std::atomic<update::UpdateTarget> target{update::kLauncherTarget};
  std::atomic<bool> paused{false};       // the download engine's pause flag
  std::atomic<bool> preDownload{false};  // a pre-download machine exists

  // Busy: a launcher run, or a game run in one of its working states
  // (prepare to apply). The game-start and failure states rest.
  bool Busy() const;
};

// Worker thread: copies the current values from the engine and context.
void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status);

}  // namespace kvx::ui
