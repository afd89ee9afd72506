/*
 * Carries the engine's condition from the worker to the windows as one value. PublishEngineStatus
 * fills a local snapshot and Publish then replaces the shared one under the mutex; Current hands
 * out a copy, on which Busy works without a lock.
 */
#include "ui/engine_status.h"

#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::ui {

bool EngineSnapshot::Busy() const {
  // Tested before the target, because a snapshot without a state also carries the launcher target
  // and would otherwise count as busy.
  if (kind == update::StateKind::kBase) return false;
  if (target == update::kLauncherTarget) return true;
  // A game run works from the preparation to the apply; the game-start and
  // failure states rest.
  switch (kind) {
    case update::StateKind::kPrepare:
    case update::StateKind::kRequestRemote:
    case update::StateKind::kCheckVersion:
    case update::StateKind::kRequestPatch:
    case update::StateKind::kDownloadFiles:
    case update::StateKind::kApplyUpdate:
      return true;
    default:
      return false;
  }
}

void EngineStatus::Publish(const EngineSnapshot& snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  snapshot_ = snapshot;
}

EngineSnapshot EngineStatus::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made before the lock is released, so a publish cannot change it halfway.
  return snapshot_;
}

void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status) {
  const update::State* state = update::CurrentState(services);
  EngineSnapshot snapshot;
  snapshot.kind = state == nullptr ? update::StateKind::kBase : state->Kind();
  // Without a state the target falls back to the launcher, matching a default snapshot.
  snapshot.target = state == nullptr || state->target == update::kLauncherTarget
                        ? update::kLauncherTarget
                        : update::kGameTarget;
  snapshot.paused = services.engine.paused();
  snapshot.preDownload = services.context.preDownloadMachine != nullptr;
  status->Publish(snapshot);
}

}  // namespace kvx::ui
