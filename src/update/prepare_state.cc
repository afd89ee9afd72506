/*
 * A run's preparation has two halves that meet in Update. Enter loads the local version map, or
 * queues files to hash, and sends the gate request; the answer arrives through OnMemoryDownloaded,
 * which records the outcome in `result` but changes no state. Update hashes a slice per call and
 * moves on once the queue is empty and `result` has left kPending. A failed game run goes to
 * ExceptionState, a failed launcher run to EnterGameState. RepairGame removes the installed map
 * before it starts a run, which leads to the hashing branch.
 */
#include "update/prepare_state.h"

#include <json/value.h>

#include <chrono>
#include <memory>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/window_messages.h"
#include "download/http_downloader.h"
#include "patch/exit_flag.h"
#include "patch/md5.h"
#include "update/check_version_state.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/gate_answer.h"
#include "update/gate_query.h"
#include "update/install_file.h"
#include "update/local_scan.h"
#include "update/request_remote_state.h"
#include "update/state_machine.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::update {

PrepareState::PrepareState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

// Must run before this state sends its own request: CancelAll would otherwise be called with the
// gate request already under way. A pre-download that isn't transferring is stopped without the
// pause report, the page event or the window message.
void PrepareState::StopRunningPreDownload() {
  context::LauncherContext& ctx = context();
  State* machine = AsState(ctx.preDownloadMachine);
  if (machine == nullptr) return;
  if (machine->IsTransferring()) {
    engine().ReportSpeed("pause");
    engine().CancelAll(0);
    // A pre-download the player had not paused resumes later.
    ctx.preDownload.wanted = !ctx.preDownload.pausedByUser;
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageKept, -1});
    PostToGameWindows(services(), LM_GAME_PREDLC_STATE, 0, 2);
  }
  StopPreDownload(services(), true);
}

// Works in a fixed order: the old pre-download ends first, then the queue and target paths are
// set, then the local map is prepared, and the gate request goes out last.
void PrepareState::Enter(State*) {
  StopRunningPreDownload();
  context().Publish(context::StateChanged{});
  context().FindGameWindows();
  hashQueue_.clear();
  hashTotal_ = 0;
  files_ = FilesOf(context(), target);
  // Returning here sends no request. The queue is empty, so the next Update passes the hashing
  // step at once and acts on the recorded failure.
  if (files_.folder.empty()) {
    // Without an install folder every game path would land in the process's
    // working folder.
    Fail(0, "Load Failed:", "no install folder");
    return;
  }
  if (target == kLauncherTarget) {
    PrepareLauncher();
  } else {
    PrepareGame();
  }
  // Set before the request goes out, so an answer can't be overwritten by a late kPending.
  result = StateResult::kPending;
  engine().SetActiveHosts(engine().gateHosts());
  engine().DownloadMemory(BuildGateQuery(context()), "", MemoryForwarder(*this), UserValue(*this));
}

void PrepareState::PrepareLauncher() {
  context::LauncherContext& ctx = context();
  base::CreateFolderTree(ctx.UpdateFolder());
  base::CreateFolderTree(ctx.ExceptionFolder());
  ctx.flow.SetSkinPackageChange(context::SkinPackageChange::kNone);
  scanFolder_ = files_.folder;
  versionmap::VersionMap& local = ctx.VersionMapSlot(files_.localKey);
  // Hashing the installation is only the fallback for a map that can't be loaded; with a loaded
  // map the queue stays empty and the first Update has nothing to hash.
  if (!versionmap::LoadVersionMapFile(files_.localMapPath, &local, nullptr)) {
    for (std::string& path : LauncherFilesToHash(files_.folder)) {
      hashQueue_.push_back(std::move(path));
    }
    hashTotal_ = hashQueue_.size();
  }
  // The running executable's real digest decides whether it is updated.
  std::string digest;
  int64_t size = 0;
  // Overrides whatever the loaded map says about the executable. If the digest can't be computed,
  // the map's own entry stays as it is.
  if (patch::ComputeFileMd5Until(base::JoinPath(files_.folder, LauncherExecutableName()),
                                 patch::exitRequested, &digest, &size)) {
    local[LauncherExecutableName()] = versionmap::VersionEntry{digest, size};
  }
}

void PrepareState::PrepareGame() {
  context::LauncherContext& ctx = context();
  const std::string& game = files_.folder;
  // An alias is a second copy of a release file under another path. It is made only where the
  // original exists and the alias doesn't, so an existing alias is never refreshed here;
  // RepairGame deletes aliases for that reason.
  for (const auto& [releasePath, aliasPath] : ctx.pathAliases) {
    const std::string original = base::JoinPath(game, releasePath);
    const std::string alias = base::JoinPath(game, aliasPath);
    if (base::FileExists(original) && !base::FileExists(alias)) {
      base::CopyFileOver(original, alias);
    }
  }
  scanFolder_ = game;
  versionmap::VersionMap& local = ctx.VersionMapSlot(files_.localKey);
  local.clear();
  if (!versionmap::LoadVersionMapFile(files_.localMapPath, &local, nullptr)) {
    for (std::string& path : GameFilesToHash(game)) hashQueue_.push_back(std::move(path));
    hashTotal_ = hashQueue_.size();
  }
  // Cleared before the request is sent; HandleGameGate sets it again only when the answer carries
  // a map that parses.
  releaseMapFromGate_ = false;
}

void PrepareState::OnMemoryDownloaded(int code, const std::string& requestPath, const char* data,
                                      size_t size, const std::string& message) {
  const std::string answer = data != nullptr ? std::string(data, size) : std::string();
  if (target == kLauncherTarget) {
    HandleLauncherGate(code, answer);
  } else {
    HandleGameGate(code, requestPath, answer, message);
  }
}

// Launcher failures stay silent: no error members are filled.
void PrepareState::HandleLauncherGate(int code, const std::string& answer) {
  // Failure is the default, so each early return below leaves the run failed; only switches that
  // were applied turn it into kDone.
  result = StateResult::kFailed;
  if (code < 0) return;
  Json::Value root;
  Json::Value others;
  if (!base::ParseJson(answer, &root) || !ParseOthers(root, &others)) return;
  if (ApplyLauncherSwitches(others, context(), engine())) result = StateResult::kDone;
}

// The server list is required, the release map optional. An answer without a usable map still ends
// in kDone, and Update then goes through RequestRemoteState to fetch one.
void PrepareState::HandleGameGate(int code, const std::string& requestPath,
                                  const std::string& answer, const std::string& message) {
  result = StateResult::kFailed;
  if (code < 0) {
    Fail(code, "Request Failed:" + message, requestPath);
    return;
  }
  Json::Value root;
  std::string error;
  if (!base::ParseJson(answer, &root, &error)) {
    Fail(0, "Parse Failed:" + error, GateAnswerDetail(context(), answer));
    return;
  }
  std::vector<std::string> hosts;
  const Json::Value* gameHosts = FindMember(root, "DlcAddr");
  if (gameHosts == nullptr || !CollectHosts(*gameHosts, &hosts)) {
    Fail(0, "Invalid DlcAddr", GateAnswerDetail(context(), answer));
    return;
  }
  // Has to happen before the next state is entered: RequestRemoteState makes these hosts the
  // active ones for its own request.
  engine().SetCdnHosts(hosts);
  std::string releaseMap;
  if (const Json::Value* cdn = FindMember(root, "CDN");
      cdn != nullptr && base::JsonAsString(*cdn, &releaseMap)) {
    // The gate's copy of the release map spares the separate request. It
    // does not set the remote version: that comes from a fetched map only.
    if (versionmap::ParseVersionMap(releaseMap, &context().VersionMapSlot(files_.remoteKey),
                                    nullptr)) {
      CreateParentFolder(files_.tmpMapPath);
      base::WriteFileAtomic(files_.tmpMapPath, releaseMap);
      releaseMapFromGate_ = true;
    }
  }
  result = StateResult::kDone;
}

// The time limit is checked between files, so one large file can overrun the slice. An entry is
// popped before it is hashed, so an unreadable file is skipped once and not tried again.
bool PrepareState::HashQueuedFiles() {
  versionmap::VersionMap& local = context().VersionMapSlot(files_.localKey);
  // A slice per beat, so the worker keeps taking its messages while a large
  // installation is hashed.
  const auto sliceEnd = std::chrono::steady_clock::now() + kHashSlice;
  while (!hashQueue_.empty()) {
    // Leaving stops at once: the half-built map is never used.
    if (patch::ExitRequested()) return false;
    if (std::chrono::steady_clock::now() >= sliceEnd) return false;
    const std::string path = std::move(hashQueue_.front());
    hashQueue_.pop_front();
    std::string digest;
    int64_t size = 0;
    if (!patch::ComputeFileMd5Until(path, patch::exitRequested, &digest, &size)) {
      if (patch::ExitRequested()) return false;
      continue;  // a file that cannot be read stays out of the map and is downloaded
    }
    local[ScanKey(scanFolder_, path)] = versionmap::VersionEntry{digest, size};
    // `hashTotal_` can't be zero here, because it was set from the same queue that still held a
    // file. With 200 files queued and 50 left, `left` is 0.25 and the progress is 67; the last
    // file brings it to 90, below the 95 that RequestRemoteState publishes.
    const double left = static_cast<double>(hashQueue_.size()) / static_cast<double>(hashTotal_);
    context().Publish(context::ApplyProgress{static_cast<int32_t>((1.0 - left) * 90)});
  }
  return true;
}

// A failure also waits for the hashing to finish, since `result` is read only after the queue is
// empty. While it is still kPending nothing happens, and the next call looks again.
void PrepareState::Update() {
  // The gate's answer may come first; the run goes on once the map is whole.
  if (!HashQueuedFiles()) return;
  if (result == StateResult::kDone) {
    if (releaseMapFromGate_) {
      ChangeState(services(), std::make_unique<CheckVersionState>(services(), target));
    } else {
      ChangeState(services(), std::make_unique<RequestRemoteState>(services(), target));
    }
  } else if (result == StateResult::kFailed) {
    if (target == kGameTarget) {
      // Hands over this state itself, with the error members that Fail filled.
      ChangeState(services(), std::make_unique<ExceptionState>(services(), *this));
    } else {
      ChangeState(services(), std::make_unique<EnterGameState>(services()));
    }
  }
}

void PrepareState::Exit(State*) {
  hashQueue_.clear();
  hashTotal_ = 0;
}

// Without the installed map the next run has nothing to load and hashes the files instead.
// Deleting the aliases lets PrepareGame copy them anew from their originals. An empty game path
// skips both deletions, as the joined paths would no longer point into an installation.
void RepairGame(UpdateServices& services) {
  context::LauncherContext& ctx = services.context;
  const std::string game = ctx.GamePath();
  if (!game.empty()) {
    for (const auto& [releasePath, aliasPath] : ctx.pathAliases) {
      const std::string alias = base::JoinPath(game, aliasPath);
      if (base::FileExists(alias)) base::RemoveFile(alias);
    }
    const std::string installedMap = base::JoinPath(game, "version_map.txt");
    if (base::FileExists(installedMap)) base::RemoveFile(installedMap);
  }
  StartRun(services, false);
}

}  // namespace kvx::update
