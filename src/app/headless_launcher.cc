/*
 * Connects the parts of one launcher folder and drives them without a thread of their own.
 * HeadlessLauncher ties context, engine, telemetry and services together; HeadlessWorker then
 * claims the worker's thread id and advances the state machine beat by beat. Nothing progresses
 * between beats, so callers stay in RunToRest, RunWhile or SendReports until their condition is
 * met.
 */
#include "app/headless_launcher.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/misc_thread.h"
#include "base/thread_registry.h"
#include "download/downloader_instance.h"
#include "platform/file/file.h"
#include "telemetry/report_sender_instance.h"
#include "telemetry/telemetry_instance.h"
#include "update/state_machine.h"

namespace kvx::app {

HeadlessLauncher::HeadlessLauncher(const std::string& root, std::ostream& out)
    : ui(std::make_shared<HeadlessUi>(out)),
      reports(engine, [this] { return telemetry::EndpointsFromContext(context); }),
      telemetry(reports, telemetry::ValuesFromContext(context, engine)),
      services(context, engine, reports) {
  context.SetBaseFolder(platform::AbsolutePath(root));
  context.SetUiSink(ui);
  download::ConnectToContext(context, engine);
  telemetry::ConnectTelemetry(telemetry, context, engine);
  update::ConnectTelemetry(services, telemetry);
  // The hook keeps a reference to `out`, so the stream must outlive the launcher.
  services.hooks.restartLauncherNow = [&out] {
    out << "a new launcher waits in the update folder; it is installed when the launcher "
           "next exits\n";
  };
}

HeadlessWorker::HeadlessWorker(update::UpdateServices& services) : services_(services) {
  registered_ = base::RegisterThread(base::kWorkerThreadId, &loop_);
}

HeadlessWorker::~HeadlessWorker() {
  // A worker that failed to register must not remove the registration of the one that holds the
  // id.
  if (registered_) base::UnregisterThread(base::kWorkerThreadId);
}

void HeadlessWorker::Beat() {
  loop_.RunUntilIdle();
  const std::chrono::milliseconds delay = WorkerTick(services_);
  // Runs here end at rest, so the worker's idle sleep never comes up; a
  // working state waits a beat period like in the launcher.
  if (delay.count() > 0) std::this_thread::sleep_for(std::min(delay, kWorkerTickPeriod));
}

// The state is tested before the first beat, so a machine already at rest is returned without one.
const update::State* HeadlessWorker::RunToRest() {
  while (!update::IsResting(update::CurrentState(services_))) Beat();
  return update::CurrentState(services_);
}

void HeadlessWorker::RunWhile(const std::function<bool()>& going) {
  while (going()) Beat();
}

void HeadlessWorker::SendReports(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  telemetry::ReportSender& reports = services_.reports;
  // Closures still posted may raise reports; running them first gets those into the counts below.
  loop_.RunUntilIdle();
  // Both counts matter: a report that has left the queue is still outgoing until its transfer
  // ends.
  while (reports.QueuedReportCount() + reports.OutgoingReportCount() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    reports.SendNextQueuedReport();
    services_.engine.ProcessTransfers(std::chrono::milliseconds(10));
  }
}

}  // namespace kvx::app
