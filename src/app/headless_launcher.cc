#include "app/headless_launcher.h"

#include <chrono>
#include <filesystem>
#include <ostream>
#include <thread>

#include "app/misc_thread.h"
#include "base/thread_registry.h"
#include "download/downloader_instance.h"
#include "telemetry/report_sender_instance.h"
#include "update/state_machine.h"

namespace kvx::app {

namespace {

bool IsResting(const update::State* state) {
  return state != nullptr && (state->Kind() == update::StateKind::kEnterGame ||
                              state->Kind() == update::StateKind::kException);
}

}  // namespace

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  return ec ? folder : absolute.lexically_normal().string();
}

HeadlessLauncher::HeadlessLauncher(const std::string& root, std::ostream& out)
    : ui(std::make_shared<HeadlessUi>(out)),
      reports(engine, [this] { return telemetry::EndpointsFromContext(context); }),
      services(context, engine, reports) {
  context.SetBaseFolder(AbsoluteFolder(root));
  context.SetUiSink(ui);
  download::ConnectToContext(context, engine);
  services.hooks.restartLauncherNow = [&out] {
    out << "a new launcher waits in the update folder; it is installed when the launcher "
           "next exits\n";
  };
}

HeadlessWorker::HeadlessWorker(update::UpdateServices& services) : services_(services) {
  registered_ = base::RegisterThread(base::kWorkerThreadId, &loop_);
}

HeadlessWorker::~HeadlessWorker() {
  if (registered_) base::UnregisterThread(base::kWorkerThreadId);
}

void HeadlessWorker::Beat() {
  loop_.RunUntilIdle();
  WorkerTick(services_);
  if (!services_.engine.HasWork()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

const update::State* HeadlessWorker::RunToRest() {
  while (!IsResting(update::CurrentState(services_))) Beat();
  return update::CurrentState(services_);
}

void HeadlessWorker::RunWhile(const std::function<bool()>& going) {
  while (going()) Beat();
}

}  // namespace kvx::app
