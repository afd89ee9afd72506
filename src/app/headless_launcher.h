// A launcher without a window, for the launcherctl commands that run the
// update engine: the context, download engine, report sender and update
// services of one launcher folder, the console as its user interface, and
// the worker's beat on the calling thread.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/headless_ui.h"
#include "base/message_loop.h"
#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "telemetry/report_sender.h"
#include "telemetry/telemetry.h"
#include "update/state.h"
#include "update/update_services.h"

namespace kvx::app {

// How long reports still on their way may hold up a command's exit: a
// collector that takes connections and never answers must not make every
// update a few seconds longer.
inline constexpr std::chrono::milliseconds kReportSendLimit{1000};

class HeadlessLauncher {
 public:
  // `root` is the launcher folder ("save", "update", ...); messages and
  // progress go to `out`.
  HeadlessLauncher(const std::string& root, std::ostream& out);
  HeadlessLauncher(const HeadlessLauncher&) = delete;
  HeadlessLauncher& operator=(const HeadlessLauncher&) = delete;

  std::shared_ptr<HeadlessUi> ui;
  context::LauncherContext context;
  download::HttpDownloader engine;
  telemetry::ReportSender reports;
  telemetry::Telemetry telemetry;
  update::UpdateServices services;
};

// The worker on the calling thread: posted closures first, then one beat.
// A working state waits a beat period between beats, like in the launcher.
class HeadlessWorker {
 public:
  explicit HeadlessWorker(update::UpdateServices& services);
  ~HeadlessWorker();
  HeadlessWorker(const HeadlessWorker&) = delete;
  HeadlessWorker& operator=(const HeadlessWorker&) = delete;

  // False when another worker holds thread id 1.
  bool registered() const { return registered_; }
  void RunPosted() { loop_.RunUntilIdle(); }
  void Beat();
  // Beats until the current state rests (enter-game or failure state).
  const update::State* RunToRest();
  // Beats while `going` holds.
  void RunWhile(const std::function<bool()>& going);
  // Builds the reports raised so far and sends every queued one, until all
  // are answered or `limit` has passed.
  void SendReports(std::chrono::milliseconds limit);

 private:
  update::UpdateServices& services_;
  base::MessageLoop loop_;
  bool registered_ = false;
};

}  // namespace kvx::app
