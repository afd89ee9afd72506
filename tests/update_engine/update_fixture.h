// Whole update runs on the test's own thread: a launcher "process" (context,
// download engine, update services, the worker's task loop registered as
// thread 1) in a temporary folder, driven by WorkerTick, against an
// in-process HTTP server that serves releases made with the release tool.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "download/test_file_server.h"
#include "support/fake_clock.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "telemetry/report_sender.h"
#include "telemetry/telemetry.h"
#include "tools/release_gate_answer.h"
#include "update/state.h"
#include "update/update_services.h"

namespace kvx::test {

// One launcher process. Only one may exist at a time (it takes thread id 1).
class LauncherProcess {
 public:
  LauncherProcess(const std::string& launcherFolder, const std::string& gameFolder,
                  std::shared_ptr<RecordingUi> ui, std::shared_ptr<FakeClock> clock);
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  // Posted closures, then one WorkerTick.
  void Tick();
  update::State* Current() const;
  update::StateKind CurrentKind() const;
  // Ticks until `done` holds; false after `limit`.
  bool TickUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Ticks until the current state rests in EnterGameState or ExceptionState.
  update::StateKind RunToRest();
  // Ticks until the resting launcher's pre-download poll, which starts as
  // soon as it rests with a game installed, has run to its end.
  bool TickUntilFirstPollEnded();
  // The launcher's own check (the first ticks), then a game run to its end.
  update::StateKind RunLauncherCheck();
  update::StateKind RunGame(bool launchAfter = false);
  // Ends the worker like the launcher's exit does.
  void Shutdown();

  context::LauncherContext context;
  std::unique_ptr<download::HttpDownloader> engine;
  std::unique_ptr<telemetry::ReportSender> reportSender;
  std::unique_ptr<telemetry::Telemetry> telemetry;
  std::unique_ptr<update::UpdateServices> services;
  // The update engine's launcher reports (action, detail), which also go
  // through `telemetry`.
  std::vector<std::pair<std::string, std::string>> reports;

 private:
  base::MessageLoop loop_;
  bool shutDown_ = false;
};

// A start for a clock following real time whose tick count (milliseconds
// modulo 2^31 - 1) begins at about one second.
uint64_t FreshTickStart();

// Files of a build: release path -> content.
using BuildFiles = std::map<std::string, std::string>;

class UpdateEngineTest : public ::testing::Test {
 protected:
  UpdateEngineTest();
  ~UpdateEngineTest() override;

  std::string LauncherFolder() const { return env_.Join("launcher"); }
  std::string GameFolder() const { return env_.Join("game"); }
  std::string UpdateFolder() const { return env_.Join("launcher/update"); }

  // Writes `files` into a build folder and returns it.
  std::string WriteBuild(const std::string& name, const BuildFiles& files);
  // Makes `files` game release `version` (with patches from the older builds
  // given as {folder, version}) without serving it. Returns the release root.
  std::string MakeRelease(const std::string& version, const BuildFiles& files,
                          const std::vector<std::pair<std::string, std::string>>& olds = {});
  // MakeRelease, then serves the release on every host.
  std::string PublishGame(const std::string& version, const BuildFiles& files,
                          const std::vector<std::pair<std::string, std::string>>& olds = {});
  // Serves every file below `root` on the server (replacing earlier ones),
  // each under `prefix` + its path below `root`.
  void ServeFolder(const std::string& root, const std::string& prefix = "");
  // Serves the gate answer with `options` (game hosts default to "cdn").
  void ServeGate(tools::GateAnswerOptions options = {});
  std::string CdnUrl() const { return server_.BaseUrl("cdn"); }
  // The endpoints "setting.json" names: JSON reports and click events both
  // go to `collector`.
  std::string TrackUrl() const { return collector_.BaseUrl("track") + "json_track?token=test"; }
  std::string CallbackUrl() const { return collector_.BaseUrl("callback") + "v1/adjust"; }

  // A new launcher process for the folders above.
  LauncherProcess& StartProcess();
  void EndProcess();
  // Whether every file of `files` is installed with the same content.
  ::testing::AssertionResult InstalledMatches(const BuildFiles& files) const;
  std::string ReadGameFile(const std::string& path) const;
  // Files left in the update folder, once queued resume-file writes landed.
  std::vector<std::string> UpdateFolderFiles() const;

  IsolatedEnvironment env_;
  TestFileServer server_;
  // Receives the reports, apart from the release server so that counting
  // the release's requests is not disturbed.
  TestFileServer collector_;
  std::shared_ptr<RecordingUi> ui_ = std::make_shared<RecordingUi>();
  // Real time, so the engine's waits pass, plus what a test adds. The
  // worker's tick count starts near 0, as in a launcher started a moment ago:
  // the idle launcher's periodic work comes only when a test moves it on.
  std::shared_ptr<FakeClock> clock_ =
      std::make_shared<FakeClock>(FakeClock::Mode::kFollowRealTime, FreshTickStart());
  std::unique_ptr<LauncherProcess> process_;
};

// A release map in the flat layout for `files`, with its "version" entry.
std::string FlatMapText(const BuildFiles& files, const std::string& version);

// prefix + the decimal number.
std::string NumberedName(const std::string& prefix, int64_t number);

// The default release of the tests: a few files of several sizes.
BuildFiles SampleBuild(uint64_t seed);
// `build` with some files changed (a little), one removed and one added.
BuildFiles ChangedBuild(const BuildFiles& build, uint64_t seed);

}  // namespace kvx::test
