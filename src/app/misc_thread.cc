#include "app/misc_thread.h"

#include "base/thread_registry.h"
#include "download/http_downloader.h"
#include "update/prepare_state.h"
#include "update/state_machine.h"
#include "update/update_services.h"

namespace kvx::app {

void WorkerTick(update::UpdateServices& services) {
  context::LauncherContext& context = services.context;
  if (context.flow.StartFlow()) {
    update::ChangeState(services,
                        std::make_unique<update::PrepareState>(services, update::kLauncherTarget));
  }
  if (update::State* state = update::AsState(context.currentState)) state->Update();
  if (update::State* machine = update::AsState(context.preDownloadMachine)) machine->Update();
  services.engine.ProcessTransfers();
}

MiscThread::MiscThread(update::UpdateServices& services)
    : base::FrameworkThread("MiscThread"), services_(services) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
  base::RegisterThread(base::kWorkerThreadId, task_runner());
  services_.context.WorkerStartup();
  services_.context.flow.ResetFlowStarted();
  base::PostRepeatedTask(base::kWorkerThreadId,
                         ToWeakCallback([this] { WorkerTick(services_); }), kWorkerTickPeriod,
                         base::kRepeatForever);
}

void MiscThread::Cleanup() {
  services_.context.WorkerShutdown();
  base::UnregisterThread(base::kWorkerThreadId);
}

}  // namespace kvx::app
