/*
 * Runs a whole launcher inside the test's own thread, against servers in the same process.
 * LauncherProcess wires context, engine, telemetry and update services together and registers its
 * loop as the worker thread, so the state machine moves only when a test ticks it.
 * UpdateEngineTest writes the settings that point at the servers, builds and serves releases, and
 * owns at most one process at a time. A test normally serves the gate answer and a release first,
 * then starts a process, runs it until it rests and compares the installed files. The free
 * functions at the end make repeatable file sets and release maps.
 */
#include "update_engine/update_fixture.h"

#include <json/value.h>

#include <filesystem>
#include <thread>

#include "app/misc_thread.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "download/downloader_instance.h"
#include "patch/md5.h"
#include "telemetry/report_sender_instance.h"
#include "telemetry/telemetry_instance.h"
#include "tools/release_builder.h"
#include "update/enter_game_state.h"
#include "update/state_machine.h"
#include "update/update_flow.h"

namespace kvx::test {

namespace fs = std::filesystem;

// ---- LauncherProcess -----------------------------------------------------------

LauncherProcess::LauncherProcess(const std::string& launcherFolder, const std::string& gameFolder,
                                 std::shared_ptr<RecordingUi> ui,
                                 std::shared_ptr<FakeClock> clock) {
  // Folder, window and clock are set first, since everything created below works on this context.
  context.SetBaseFolder(launcherFolder);
  context.SetUiSink(std::move(ui));
  context.SetClock(std::move(clock));
  engine = std::make_unique<download::HttpDownloader>();
  download::ConnectToContext(context, *engine);
  // The endpoints are passed as a function and not as values, so the sender can read them from the
  // context when it asks, after the settings are in place. The lambda holds this, so the object
  // must not move.
  reportSender = std::make_unique<telemetry::ReportSender>(
      *engine, [this] { return telemetry::EndpointsFromContext(context); });
  telemetry = std::make_unique<telemetry::Telemetry>(
      *reportSender, telemetry::ValuesFromContext(context, *engine));
  telemetry::ConnectTelemetry(*telemetry, context, *engine);
  services = std::make_unique<update::UpdateServices>(context, *engine, *reportSender);
  update::ConnectTelemetry(*services, *telemetry);
  // The hook set by ConnectTelemetry is copied into send before the new one replaces it. The
  // wrapper therefore notes the report and then calls the real hook, not itself. Wrapping before
  // ConnectTelemetry would lose the wrapper.
  services->hooks.launcherReport = [this, send = services->hooks.launcherReport](
                                       const std::string& action, const std::string& detail) {
    reports.emplace_back(action, detail);
    send(action, detail);
  };
  context.ContextStartup();
  // Set after ContextStartup, so nothing loaded there can replace the test's game folder, and then
  // saved to the settings.
  context.settings.gamePath = gameFolder;
  context.SaveSettings();
  // The loop has to be registered before the worker starts. The registry keeps a pointer to a
  // member, so the destructor must take it out again.
  EXPECT_TRUE(base::RegisterThread(base::kWorkerThreadId, &loop_));
  context.WorkerStartup();
  // RunGame reads this mark to decide whether the launcher check still has to run.
  context.flow.ResetFlowStarted();
}

// The worker is shut down while its loop is still registered; only then is the registration
// removed.
LauncherProcess::~LauncherProcess() {
  Shutdown();
  base::UnregisterThread(base::kWorkerThreadId);
}

void LauncherProcess::Shutdown() {
  // A test may shut down early to look at what is left on disk; the destructor's second call then
  // does nothing.
  if (shutDown_) return;
  shutDown_ = true;
  context.WorkerShutdown();
}

void LauncherProcess::Tick() {
  // Tasks posted to the worker run before the beat, so the beat already sees their effect.
  loop_.RunUntilIdle();
  app::WorkerTick(*services);
}

update::State* LauncherProcess::Current() const { return update::CurrentState(*services); }

update::StateKind LauncherProcess::CurrentKind() const {
  const update::State* state = Current();
  // kBase stands for an empty machine, so callers need no null check.
  return state == nullptr ? update::StateKind::kBase : state->Kind();
}

bool LauncherProcess::TickUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the first tick, so one that already holds costs no beat. The
  // deadline uses real time and not the test's clock, so moving that clock cannot end the wait.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Tick();
  }
  return true;
}

bool LauncherProcess::TickUntilFirstPollEnded() {
  return TickUntil([this] {
    const auto* idle = dynamic_cast<const update::EnterGameState*>(Current());
    // Step 0 says that no poll is in progress, and the recent poll tick says that none is due, so
    // together they mean a finished poll.
    return idle != nullptr && idle->pollStep() == 0 &&
           services->NowTick() - services->lastPreDownloadPollTick <
               idle->predownloadPollInterval();
  });
}

update::StateKind LauncherProcess::RunToRest() {
  const bool rested = TickUntil([this] {
    const update::StateKind kind = CurrentKind();
    return kind == update::StateKind::kEnterGame || kind == update::StateKind::kException;
  });
  EXPECT_TRUE(rested) << "the run did not come to rest; current kind "
                      << static_cast<int>(CurrentKind());
  // The kind is returned even after a timeout, so the caller's own comparison fails too.
  return CurrentKind();
}

// Nothing has to be started here: ticking a new process is enough to take it through the launcher
// check.
update::StateKind LauncherProcess::RunLauncherCheck() { return RunToRest(); }

update::StateKind LauncherProcess::RunGame(bool launchAfter) {
  if (!context.flow.flowStarted()) RunLauncherCheck();
  update::StartRun(*services, launchAfter);
  // RunToRest tests the kind before it ticks, and an idle launcher is already in kEnterGame.
  // Running the posted tasks first keeps it from taking the old rest for the end of the new run.
  loop_.RunUntilIdle();
  return RunToRest();
}

// ---- UpdateEngineTest ----------------------------------------------------------

UpdateEngineTest::UpdateEngineTest() {
  // The folder has to exist before the settings file is written into it, and the file before a
  // process starts.
  base::CreateFolderTree(env_.Join("launcher/save"));
  Json::Value settings(Json::objectValue);
  // Appending to a missing member turns it into an array, so the gate list holds this one address.
  settings["GateURLs"].append(server_.BaseUrl("gate"));
  settings["TrackURL"] = TrackUrl();
  settings["CallbackURL"] = CallbackUrl();
  base::WriteJsonFile(env_.Join("launcher/save/setting.json"), settings);
  // Both report paths answer with an empty JSON object unless a test delays them.
  collector_.AddFile("json_track", "{}");
  collector_.AddFile("v1/adjust", "{}");
}

// Ends the process while the servers and folders, which are members, still exist. Members of a
// derived fixture are already gone by then.
UpdateEngineTest::~UpdateEngineTest() { EndProcess(); }

std::string UpdateEngineTest::WriteBuild(const std::string& name, const BuildFiles& files) {
  const std::string folder = env_.Join("builds/" + name);
  for (const auto& [path, content] : files) env_.Write("builds/" + name + "/" + path, content);
  // Without files nothing above creates the folder, and an empty build needs one too.
  base::CreateFolderTree(folder);
  return folder;
}

std::string UpdateEngineTest::MakeRelease(
    const std::string& version, const BuildFiles& files,
    const std::vector<std::pair<std::string, std::string>>& olds) {
  tools::GameReleaseRequest request;
  request.newFolder = WriteBuild(version, files);
  request.version = version;
  request.outRoot = env_.Join("releases/" + version);
  request.gameExecutable = "KORV";
  // Each pair is the folder of an older build and its version, in that order.
  for (const auto& [folder, oldVersion] : olds) request.oldBuilds.push_back({folder, oldVersion});
  tools::ReleaseSummary summary;
  std::string error;
  EXPECT_TRUE(tools::BuildGameRelease(request, {}, &summary, &error)) << error;
  return request.outRoot;
}

std::string UpdateEngineTest::PublishGame(
    const std::string& version, const BuildFiles& files,
    const std::vector<std::pair<std::string, std::string>>& olds) {
  const std::string root = MakeRelease(version, files, olds);
  ServeFolder(root);
  return root;
}

void UpdateEngineTest::ServeFolder(const std::string& root, const std::string& prefix) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string content;
    base::ReadWholeFile(entry.path().string(), &content);
    // The prefix is joined as it is, so a folder prefix has to end with a slash. The rest is the
    // path relative to the root, with forward slashes on every platform.
    server_.AddFile(prefix + fs::relative(entry.path(), root).generic_string(), std::move(content));
  }
}

void UpdateEngineTest::ServeGate(tools::GateAnswerOptions options) {
  // Hosts are filled in only where the test gave none, so a test can point the game or the
  // launcher elsewhere.
  if (options.gameHosts.empty()) options.gameHosts = {CdnUrl()};
  if (options.launcherHosts.empty()) options.launcherHosts = {server_.BaseUrl("launcher")};
  server_.AddFile("get/urls", tools::FormatGateAnswer(options));
}

LauncherProcess& UpdateEngineTest::StartProcess() {
  // The old process has to be gone before the new one is built, because both register under the
  // same worker id. Plain assignment would build the new one first.
  EndProcess();
  process_ = std::make_unique<LauncherProcess>(LauncherFolder(), GameFolder(), ui_, clock_);
  return *process_;
}

void UpdateEngineTest::EndProcess() { process_.reset(); }

::testing::AssertionResult UpdateEngineTest::InstalledMatches(const BuildFiles& files) const {
  // Only the listed files are compared. Extra files in the game folder go unnoticed, so a removed
  // file needs its own check.
  for (const auto& [path, content] : files) {
    std::string installed;
    if (!base::ReadWholeFile(base::JoinPath(GameFolder(), path), &installed)) {
      return ::testing::AssertionFailure() << path << " is not installed";
    }
    if (installed != content) {
      return ::testing::AssertionFailure() << path << " differs from the release";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string UpdateEngineTest::ReadGameFile(const std::string& path) const {
  std::string content;
  // A missing file gives the same empty string as an empty one.
  base::ReadWholeFile(base::JoinPath(GameFolder(), path), &content);
  return content;
}

std::vector<std::string> UpdateEngineTest::UpdateFolderFiles() const {
  // Resume data may still be waiting to be written; flushing it first makes the listing complete.
  if (process_) process_->engine->FlushResumeWrites();
  return base::ListFilesRecursive(UpdateFolder());
}

uint64_t FreshTickStart() {
  constexpr uint64_t kTickModulus = 2147483647;
  const auto real = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
  // Chosen so that this value plus the real time leaves 1000 modulo kTickModulus. With real = 5000
  // the result is 2147479647; adding 5000 gives 2147484647, which is 1000 past the modulus.
  return kTickModulus - real % kTickModulus + 1000;
}

std::string FlatMapText(const BuildFiles& files, const std::string& version) {
  Json::Value root(Json::objectValue);
  for (const auto& [path, content] : files) {
    // The whole path is one key, slashes included, so the map stays flat.
    root[path]["md5"] = patch::Md5OfBytes(content.data(), content.size());
    root[path]["size"] = static_cast<Json::Int64>(content.size());
  }
  // The version is stored as one more entry, with its text in the md5 field and size 0. It is
  // written last and would replace a file named "version".
  root["version"]["md5"] = version;
  root["version"]["size"] = 0;
  return base::FormatJson(root);
}

std::string NumberedName(const std::string& prefix, int64_t number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

BuildFiles SampleBuild(uint64_t seed) {
  // Equal seeds give equal builds, so a test can call this again to get the expected content. The
  // set includes an empty file as an edge case.
  return {
      {"KORV", MakeContent(40000, seed)},
      {"KORV_Data/level0", MakeContent(300000, seed + 1)},
      {"KORV_Data/Resources/unity_default_resources", MakeContent(5000, seed + 2)},
      {"data/small.txt", NumberedName("small text ", static_cast<int64_t>(seed))},
      {"data/empty.bin", ""},
  };
}

BuildFiles ChangedBuild(const BuildFiles& build, uint64_t seed) {
  BuildFiles changed = build;
  // A few bytes changed in the middle: a patch is far smaller than the file.
  std::string& level = changed["KORV_Data/level0"];
  // The length stays the same: with the 300000 bytes of SampleBuild, bytes 150000 to 150063 are
  // replaced.
  level.replace(level.size() / 2, 64, MakeContent(64, seed));
  std::string& exe = changed["KORV"];
  // Needs at least 100 bytes in KORV, as std::string::replace throws when the position lies past
  // the end.
  exe.replace(100, 16, MakeContent(16, seed + 1));
  changed["data/small.txt"] = NumberedName("small text changed ", static_cast<int64_t>(seed));
  // With this removal and the file added next, one update covers changed, removed, added and,
  // through unity_default_resources, untouched files.
  changed.erase("data/empty.bin");
  changed["data/added.bin"] = MakeContent(20000, seed + 2);
  return changed;
}

}  // namespace kvx::test
