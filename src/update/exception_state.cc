#include "update/exception_state.h"

#include "context/window_messages.h"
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
  context().PostToMainWindow(LM_REFRESH_STATE, 0, 0);
  UpdateServices& svc = services();
  ShowUpdateError(*this, "STRING_CANCEL", "STRING_ERROR_RETRY", [&svc](bool yes) {
    if (yes) StartRun(svc, true);
  });
}

}  // namespace kvx::update
