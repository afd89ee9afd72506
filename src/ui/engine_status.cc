#include "ui/engine_status.h"

#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::ui {

bool EngineStatus::Busy() const {
  const int32_t current = kind.load();
  if (current == kKindNone) return false;
  return target.load() == 0 || (current >= kKindPrepare && current <= kKindApplyUpdate);
}

void PublishEngineStatus(const update::UpdateServices& services, EngineStatus* status) {
  const update::State* state = update::CurrentState(services);
  status->kind = state == nullptr ? kKindNone : static_cast<int32_t>(state->Kind());
  status->target = state == nullptr ? 0 : state->target;
  status->paused = services.engine.paused();
  status->preDownload = services.context.preDownloadMachine != nullptr;
}

}  // namespace kvx::ui
