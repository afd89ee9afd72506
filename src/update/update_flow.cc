/*
 * Carries requests to start, restart or stop update work to the worker thread, where the state
 * slots change. The main machine is moved by offering a PrepareState to ChangeState, while the
 * pre-download machine has its own slot and is entered and exited directly. The two meet in
 * StartPreDownloadNow, which does not start a machine beside a run under way. Messages for the
 * game's windows are sent from here too.
 */
#include "update/update_flow.h"

#include <memory>

#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "platform/platform.h"
#include "update/predownload_state.h"
#include "update/prepare_state.h"
#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::update {

namespace {

void PostPrepare(UpdateServices& services, int32_t target) {
  base::PostTask(base::kWorkerThreadId, [&services, target] {
    // The state is built inside the task, so its constructor also runs on the worker. A second
    // request for the same target is discarded by ChangeState while the first PrepareState is
    // still current.
    ChangeState(services, std::make_unique<PrepareState>(services, target));
  });
}

// Whether the main machine is in a run, from its gate request to the apply.
bool RunUnderWay(const UpdateServices& services) {
  const State* current = CurrentState(services);
  if (current == nullptr) return false;
  const StateKind kind = current->Kind();
  // This relies on the order of the StateKind enumerators: a kind placed between kPrepare and
  // kApplyUpdate counts as part of a run.
  return kind >= StateKind::kPrepare && kind <= StateKind::kApplyUpdate;
}

void StartPreDownloadNow(UpdateServices& services) {
  context::LauncherContext& context = services.context;
  if (context.preDownloadMachine) return;
  if (RunUnderWay(services)) {
    context.Publish(context::PreDownloadPageChanged{kPreDownloadPageKept, -1});
    PostToGameWindows(services, LM_GAME_PREDLC_STATE, 0, 2);
    return;
  }
  auto machine = std::make_unique<PreDownloadState>(services);
  PreDownloadState* entering = machine.get();
  // The machine is put in its slot before Enter, so a callback that fires inside Enter finds it;
  // with an empty slot the result would be dropped.
  context.preDownloadMachine = std::move(machine);
  entering->Enter(nullptr);
}

void StopPreDownloadNow(UpdateServices& services) {
  std::unique_ptr<context::WorkerOwnedState>& machine = services.context.preDownloadMachine;
  if (!machine) return;
  // Exit comes first, while the slot still holds the machine. Deleting it then expires its alive
  // flag, which makes later document and probe answers fall away.
  machine->Exit();
  machine.reset();
}

}  // namespace

void StartRun(UpdateServices& services, bool launchAfter) {
  // Set before posting, so the run that the task starts cannot see the value left by an earlier
  // one.
  services.context.flow.SetLaunchAfter(launchAfter);
  PostPrepare(services, kGameTarget);
}

void RestartUpdateFlow(UpdateServices& services) {
  services.context.flow.SetLaunchAfter(false);
  PostPrepare(services, kLauncherTarget);
}

void StartPreDownload(UpdateServices& services) {
  base::PostTask(base::kWorkerThreadId, [&services] { StartPreDownloadNow(services); });
}

void StopPreDownload(UpdateServices& services, bool now) {
  if (now) {
    // The machine is gone when this returns, so a pre-download state that calls it must not use
    // its own members afterwards.
    StopPreDownloadNow(services);
    return;
  }
  base::PostTask(base::kWorkerThreadId, [&services] { StopPreDownloadNow(services); });
}

void PostToGameWindows(UpdateServices& services, uint32_t message, int64_t wParam, int64_t lParam) {
  context::LauncherContext& context = services.context;
  std::vector<int64_t> windows = context.GameWindows();
  if (windows.empty()) {
    context.FindGameWindows();
    // `windows` is a copy taken before the search, so the list has to be read again.
    windows = context.GameWindows();
  }
  platform::ChannelMessage datagram;
  datagram.message = message;
  datagram.wParam = wParam;
  datagram.lParam = lParam;
  if (!windows.empty()) {
    for (int64_t window : windows) {
      platform::SendChannelMessage(context::kGameWindowName, window, datagram);
    }
    return;
  }
  std::vector<int64_t> engineWindows = platform::ListEndpoints(context::kGameWindowClass);
  if (!engineWindows.empty()) {
    platform::SendChannelMessage(context::kGameWindowClass, engineWindows.front(), datagram);
  }
}

}  // namespace kvx::update
