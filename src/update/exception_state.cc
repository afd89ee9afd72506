/*
 * Carries a failed run's error members into a game-target state and, on entry, shows them in a box
 * whose confirming answer starts another run.
 */
#include "update/exception_state.h"

#include "context/engine_events.h"
#include "update/update_error.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::update {

ExceptionState::ExceptionState(UpdateServices& services, const State& failed)
    : State(services, kGameTarget) {
  errorCode = failed.errorCode;
  errorText = failed.errorText;
  errorDetail = failed.errorDetail;
}

void ExceptionState::Enter(State*) {
  context().Publish(context::StateChanged{});
  UpdateServices& svc = services();
  // The callback captures the services, not this state, because a new run replaces the state.
  ShowUpdateError(*this, "STRING_CANCEL", "STRING_ERROR_RETRY", [&svc](bool yes) {
    if (yes) StartRun(svc, true);
  });
}

}  // namespace kvx::update
