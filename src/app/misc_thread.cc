#include "app/misc_thread.h"

#include "base/thread_registry.h"
#include "download/http_downloader.h"
#include "telemetry/report_sender.h"
#include "update/prepare_state.h"
#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::app {

std::chrono::milliseconds WorkerTick(update::UpdateServices& services) {
  context::LauncherContext& context = services.context;
  // The launcher's own check always comes first, also when the window has
  // already asked for a game run (an interrupted install it continues by
  // itself): that run is dropped, and the window asks again once the check
  // has come to rest. Its "start the game afterwards" goes with it, so a
  // half-done installation is never started in between.
  if (context.flow.StartFlow()) {
    context.flow.SetLaunchAfter(false);
    update::ChangeState(services,
                        std::make_unique<update::PrepareState>(services, update::kLauncherTarget));
  }
  if (update::State* state = update::AsState(context.currentState)) state->Update();
  if (update::State* machine = update::AsState(context.preDownloadMachine)) machine->Update();
  services.engine.ProcessTransfers(kPumpWait);
  return WorkerBeatDelay(services);
}

std::chrono::milliseconds WorkerBeatDelay(const update::UpdateServices& services) {
  if (services.engine.HasWork()) return std::chrono::milliseconds(0);
  const context::LauncherContext& context = services.context;
  // A pre-download machine at stage 0 only waits for the player to close
  // its error box.
  const bool working = !update::IsResting(update::AsState(context.currentState)) ||
                       context.preDownload.stage != context::kStageIdle ||
                       services.reports.QueuedReportCount() > 0;
  return working ? kWorkerTickPeriod : kIdleBeatPeriod;
}

MiscThread::MiscThread(update::UpdateServices& services, std::function<void()> afterBeat,
                       FirstBeat firstBeat)
    : base::FrameworkThread("MiscThread", base::kWorkerThreadId),
      services_(services),
      afterBeat_(std::move(afterBeat)),
      beatStarted_(firstBeat == FirstBeat::kAtStart) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
  base::RegisterThread(base::kWorkerThreadId, taskRunner());
  services_.context.WorkerStartup();
  services_.context.flow.ResetFlowStarted();
  if (beatStarted_.load()) StartBeat();
}

void MiscThread::ReleaseFirstBeat() {
  if (beatStarted_.exchange(true)) return;
  // Before Start, or before Init has registered the thread, the post fails
  // and Init starts the beat itself.
  base::PostTask(base::kWorkerThreadId, [this] { StartBeat(); });
}

void MiscThread::StartBeat() {
  // Init and a release racing with it may both get here.
  if (beating_.Get()) return;
  beating_.Get() = true;
  base::PostPacedTaskWhileAlive(
      base::kWorkerThreadId,
      [this] {
        const std::chrono::milliseconds delay = WorkerTick(services_);
        if (afterBeat_) afterBeat_();
        return delay;
      },
      GetWeakFlag());
}

void MiscThread::Cleanup() {
  services_.context.WorkerShutdown();
  base::UnregisterThread(base::kWorkerThreadId);
}

}  // namespace kvx::app
