// The update engine's state base. One state is current at a time on the
// worker thread: it starts asynchronous work when entered, collects results
// in its download callbacks and, on a later tick, installs its successor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "context/launcher_context.h"
#include "update/engine_kinds.h"

namespace kvx::download {
class HttpDownloader;
}

namespace kvx::update {

class UpdateServices;

// Where a state's work stands. Callbacks and Enter set it; Update acts on
// it once it is no longer pending.
enum class StateResult {
  kPending,
  kDone,
  kFailed,
};

class State : public context::WorkerOwnedState {
 public:
  // Clears the context's state-failed flag: a new state means a new attempt.
  State(UpdateServices& services, int32_t target);
  ~State() override;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  virtual StateKind Kind() const { return StateKind::kBase; }
  // Runs with this state already current, so a callback that fires inside
  // reaches it. `previous` may be null.
  virtual void Enter(State* previous) = 0;
  virtual void Update() = 0;
  // `next` is null at shut-down.
  virtual void Exit(State* next) = 0;
  // Shut-down of the worker: leave with no successor.
  void Exit() final { Exit(nullptr); }

  virtual void OnFileDownloaded(int code, const std::string& requestPath,
                                const std::string& message);
  virtual void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data,
                                  size_t size, const std::string& message);
  virtual void OnProbed(int code, const std::string& requestPath, bool exists,
                        const std::string& message);
  virtual void OnProgress(double bytesPerSecond);
  // The pre-download machine answers true while its files are transferring;
  // every state of the main machine answers false.
  virtual bool IsTransferring() const { return false; }

  // Records a failure: `result` kFailed and the three error members.
  void Fail(int32_t code, std::string text, std::string detail);

  UpdateServices& services() const { return services_; }
  context::LauncherContext& context() const;
  download::HttpDownloader& engine() const;
  // Expires when this state is deleted: continuations that must reach this
  // very state (and not a successor of the same kind) check it.
  std::weak_ptr<const void> AliveFlag() const { return alive_; }

  int32_t target;
  StateResult result = StateResult::kPending;
  int32_t errorCode = 0;
  std::string errorText;
  std::string errorDetail;

 private:
  UpdateServices& services_;
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// The state behind the context's slot, or null.
State* AsState(const std::unique_ptr<context::WorkerOwnedState>& slot);

}  // namespace kvx::update
