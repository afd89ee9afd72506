/*
 * Shared base of the update states: it gives them the context and the engine, empty download
 * callbacks to override as needed, and one way to record a failure.
 */
#include "update/state.h"

#include "update/update_services.h"

namespace kvx::update {

State::State(UpdateServices& services, int32_t runTarget) : target(runTarget), services_(services) {
  // Building any state clears the failed flag, so it doesn't carry over from the state before.
  services.context.flow.SetStateFailed(false);
}

State::~State() = default;

void State::OnFileDownloaded(int, const std::string&, const std::string&) {}
void State::OnMemoryDownloaded(int, const std::string&, const char*, size_t, const std::string&) {}
void State::OnProbed(int, const std::string&, bool, const std::string&) {}
void State::OnProgress(double) {}

// Only records the failure; the derived state's Update decides where the run goes next.
void State::Fail(int32_t code, std::string text, std::string detail) {
  result = StateResult::kFailed;
  errorCode = code;
  errorText = std::move(text);
  errorDetail = std::move(detail);
}

context::LauncherContext& State::context() const { return services_.context; }

download::HttpDownloader& State::engine() const { return services_.engine; }

// Gives null for an empty slot and for an object that isn't a State, so callers must check.
State* AsState(const std::unique_ptr<context::WorkerOwnedState>& slot) {
  return dynamic_cast<State*>(slot.get());
}

}  // namespace kvx::update
