/*
 * Replaces the current state and routes download results back to the states. ChangeState swaps the
 * context's current-state slot, while the forwarders build callbacks that look at that slot, or at
 * the pre-download slot, when a result arrives rather than when the request is made. File and
 * progress callbacks capture only the services and serve whichever state fits at that moment.
 * Document and probe callbacks are tied to one requester through its alive flag, so a late answer
 * is dropped without touching a deleted state.
 */
#include "update/state_machine.h"

#include "base/thread_registry.h"
#include "base/thread_role.h"
#include "download/http_downloader.h"
#include "update/update_services.h"

namespace kvx::update {

namespace {

// The current state when its kind matches the request's user value.
State* Addressee(UpdateServices& services, int user) {
  State* current = CurrentState(services);
  // A user value is the kind of the requesting state as an int, so the result of a kDownloadFiles
  // request is dropped once a state of another kind is current.
  if (current == nullptr || static_cast<int>(current->Kind()) != user) return nullptr;
  return current;
}

// Whether `requester` (checked to be alive before it is looked at) is still
// the current state and of the request's kind.
bool IsStillAddressee(UpdateServices& services, const State& requester,
                      const std::weak_ptr<const void>& alive, int user) {
  // Comparing addresses alone is not enough, because a later state may be allocated where the
  // deleted requester stood. The flag rules that out; the comparison then rules out a requester
  // that is alive but already replaced, as during its successor's Enter.
  return !alive.expired() && Addressee(services, user) == &requester;
}

// Whether `requester` (checked to be alive first) is still the machine.
bool IsStillMachine(UpdateServices& services, const State& requester,
                    const std::weak_ptr<const void>& alive) {
  // The request's user value is not consulted: being the very object in the pre-download slot is
  // what counts.
  return !alive.expired() && PreDownloadMachine(services) == &requester;
}

}  // namespace

State* CurrentState(const UpdateServices& services) {
  KVX_CHECK_THREAD(base::kWorkerThreadId);
  return AsState(services.context.currentState);
}

bool IsResting(const State* state) {
  return state != nullptr &&
         (state->Kind() == StateKind::kEnterGame || state->Kind() == StateKind::kException);
}

void ChangeState(UpdateServices& services, std::unique_ptr<State> next) {
  KVX_CHECK_THREAD(base::kWorkerThreadId);
  std::unique_ptr<context::WorkerOwnedState>& slot = services.context.currentState;
  State* old = AsState(slot);
  // With a state of kind kPrepare and target 0 current, an offered kPrepare of target 1 passes the
  // return below and replaces it. One of target 0 is destroyed along with `next`, and the current
  // state carries on without Exit or Enter.
  const bool sameKind = (old == nullptr && next == nullptr) ||
                        (old != nullptr && next != nullptr && old->Kind() == next->Kind());
  if (sameKind && (old == nullptr || next == nullptr || old->target == next->target)) return;

  // Exit runs while the old state still fills the slot, so CurrentState called from inside it
  // gives the old state.
  if (old != nullptr) old->Exit(next.get());
  State* entering = next.get();
  // Moving the old state out instead of overwriting the slot keeps it alive until the function
  // ends. Enter can then read `old`, and a state that called ChangeState on itself is not deleted
  // under the running call.
  std::unique_ptr<context::WorkerOwnedState> leaving = std::move(slot);
  slot = std::move(next);
  if (entering != nullptr) entering->Enter(old);
  // `leaving` is deleted here, after the new state has entered.
}

download::FileDoneCallback FileForwarder(UpdateServices& services) {
  // The callback holds `services` by reference, so `services` must outlive the requests that use
  // it.
  return [&services](int user, int code, std::string path, std::string message) {
    if (State* state = Addressee(services, user)) state->OnFileDownloaded(code, path, message);
  };
}

download::MemoryDoneCallback MemoryForwarder(State& requester) {
  UpdateServices& services = requester.services();
  // `services` is captured separately because reading it through `requester` would touch a state
  // that may be deleted by then.
  return [&services, &requester, alive = requester.AliveFlag()](int user, int code,
                                                                std::string path, const char* data,
                                                                size_t size, std::string message) {
    if (IsStillAddressee(services, requester, alive, user)) {
      requester.OnMemoryDownloaded(code, path, data, size, message);
    }
  };
}

download::ProbeDoneCallback ProbeForwarder(State& requester) {
  UpdateServices& services = requester.services();
  return [&services, &requester, alive = requester.AliveFlag()](
             int user, int code, std::string path, bool exists, std::string message) {
    if (IsStillAddressee(services, requester, alive, user)) {
      requester.OnProbed(code, path, exists, message);
    }
  };
}

download::ProgressCallback ProgressForwarder(UpdateServices& services) {
  return [&services](int user, double bytesPerSecond) {
    // Samples from requests of other kinds are left out here. The Addressee test below then drops
    // a late sample that arrives after the download state has gone.
    if (user != static_cast<int>(StateKind::kDownloadFiles)) return;
    if (Addressee(services, user) != nullptr) services.engine.AddSpeedSample(bytesPerSecond);
  };
}

State* PreDownloadMachine(const UpdateServices& services) {
  return AsState(services.context.preDownloadMachine);
}

download::FileDoneCallback PreDownloadFileForwarder(UpdateServices& services) {
  return [&services](int, int code, std::string path, std::string message) {
    if (State* machine = PreDownloadMachine(services)) {
      machine->OnFileDownloaded(code, path, message);
    }
  };
}

download::MemoryDoneCallback PreDownloadMemoryForwarder(State& requester) {
  UpdateServices& services = requester.services();
  return [&services, &requester, alive = requester.AliveFlag()](
             int, int code, std::string path, const char* data, size_t size, std::string message) {
    if (IsStillMachine(services, requester, alive)) {
      requester.OnMemoryDownloaded(code, path, data, size, message);
    }
  };
}

download::ProbeDoneCallback PreDownloadProbeForwarder(State& requester) {
  UpdateServices& services = requester.services();
  return [&services, &requester, alive = requester.AliveFlag()](int, int code, std::string path,
                                                                bool exists, std::string message) {
    if (IsStillMachine(services, requester, alive)) {
      requester.OnProbed(code, path, exists, message);
    }
  };
}

download::ProgressCallback PreDownloadProgressForwarder(UpdateServices& services) {
  return [&services](int, double bytesPerSecond) {
    if (State* machine = PreDownloadMachine(services)) machine->OnProgress(bytesPerSecond);
  };
}

void ReloadSkinThen(State& requester, std::function<void()> continuation) {
  requester.result = StateResult::kPending;
  context::LauncherContext& context = requester.context();
  std::weak_ptr<const void> alive = requester.AliveFlag();
  context.ui().ReloadSkin([&context, alive, continuation = std::move(continuation)] {
    // The package change is cleared even if the requester is gone, since the reload has taken
    // place either way; only the continuation depends on the requester.
    context.flow.SetSkinPackageChange(context::SkinPackageChange::kNone);
    // The flag is tested inside the posted task because ChangeState deletes states on the worker
    // thread. A test made before posting could be outdated when the task runs.
    base::PostTask(base::kWorkerThreadId, [alive, continuation] {
      // A run started meanwhile has replaced the requester: its successor
      // decides where to go.
      if (!alive.expired()) continuation();
    });
  });
}

}  // namespace kvx::update
