#include "ui/engine_status.h"

#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::ui {

bool EngineStatus::Busy() const {
  const update::StateKind current = kind.load();
  if (current == update::StateKind::kBase) return false;
  if (target.load() == update::kLauncherTarget) return true;
  // A game run works from the preparation to the apply; the game-start and
  // failure states rest.
  switch (current) {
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

void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status) {
  const update::State* state = update::CurrentState(services);
  status->kind = state == nullptr ? update::StateKind::kBase : state->Kind();
  status->target = state == nullptr || state->target == update::kLauncherTarget
                       ? update::kLauncherTarget
                       : update::kGameTarget;
  status->paused = services.engine.paused();
  status->preDownload = services.context.preDownloadMachine != nullptr;
}

}  // namespace kvx::ui
