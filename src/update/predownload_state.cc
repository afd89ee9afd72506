/*
 * Fetches an offered game release ahead of time in stages: gate answer, release map, patch list,
 * files, finish. Update starts a stage when stepReady_ is positive, waits while it is zero and
 * reports a failure when it is negative. Downloader callbacks take the answers and choose the next
 * stage, so control alternates between them and Update. The maps travel through the context's
 * shared slots, and planPending_ tells the finish whether files are still to be fetched. Stopping
 * the pre-download deletes this object, so no member may be used after that call.
 */
#include "update/predownload_state.h"

#include <algorithm>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "download/http_downloader.h"
#include "download/url_join.h"
#include "update/gate_answer.h"
#include "update/gate_query.h"
#include "update/predownload_folders.h"
#include "update/state_machine.h"
#include "update/target_files.h"
#include "update/update_error.h"
#include "update/update_flow.h"
#include "versionmap/release_path.h"
#include "versionmap/version_map.h"

namespace kvx::update {

namespace {

using context::VersionSlot;

// Why an offer may not be pre-downloaded, from CompareReleaseVersions.
std::string RefusalText(const UpdateServices& services, int code) {
  switch (code) {
    case -7:
      return LocalText(services, "STRING_ERROR_DLC_OUTDATED", "Pre-download version is too old.");
    case -6:
      return LocalText(services, "STRING_ERROR_DLC_LAST", "Your game is up-to-date.");
    case -5:
      return LocalText(services, "STRING_ERROR_DLC_FIRST",
                       "Please update the game before commencing pre-download.");
    default:
      return "PreDlc check failed:" + std::to_string(code);
  }
}

}  // namespace

PreDownloadState::PreDownloadState(UpdateServices& services) : State(services, kGameTarget) {}

// Whichever way the machine ends, readers of the context must not go on seeing a running stage.
PreDownloadState::~PreDownloadState() { context().preDownload.stage = kStageIdle; }

// Keeps stage_ and its copy in the context equal, so stage changes belong here. Callers pass the
// stage itself as stepReady to have the next Update start it, which relies on its value being
// above zero.
void PreDownloadState::SetStage(PreDownloadStage stage, int32_t stepReady) {
  stage_ = stage;
  stepReady_ = stepReady;
  context().preDownload.stage = stage;
}

// Only records the failure; the next Update sees -1 with the failed stage and ends the run.
// Downloader callbacks can therefore call this without the machine being deleted beneath them. An
// empty text stands for an end without an error box.
void PreDownloadState::FailStage(int32_t code, std::string text, std::string detail) {
  SetStage(kStageFailed, -1);
  Fail(code, std::move(text), std::move(detail));
}

void PreDownloadState::Ended(PreDownloadEnd end) {
  if (!services().hooks.preDownloadEnded) return;
  services().hooks.preDownloadEnded(
      end, errorText.empty() ? std::string() : ComposeErrorText(errorCode, errorText, errorDetail));
}

std::string PreDownloadState::ReleaseFolder() const {
  return PreDownloadReleaseFolder(context(), context().preDownload.Version());
}

void PreDownloadState::Enter(State*) {
  target = kGameTarget;
  base::CreateFolderTree(context().PreDownloadFolder());
  // Both flags are cleared so that the finish and the done check start from a run that has planned
  // and transferred nothing.
  planPending_ = false;
  transfersStarted_ = false;
  SetStage(kStageGate, kStageGate);
  context().Publish(context::PreDownloadPageChanged{kPreDownloadPageProgress, 0});
}

void PreDownloadState::Update() {
  // At most one branch runs per call. Zero in a stage other than the download means an answer is
  // still due, and nothing happens.
  if (stepReady_ > 0) {
    RunStage();
  } else if (stepReady_ < 0 && stage_ == kStageFailed) {
    EndAfterFailure();
  } else if (stepReady_ == 0 && stage_ == kStageDownload) {
    CheckPreDownloadDone();
  }
}

void PreDownloadState::RunStage() {
  switch (stage_) {
    case kStageGate:
      // Cleared before the request goes out, so the next Update does not send it again and the
      // value set by an answer is not overwritten.
      stepReady_ = 0;
      // The file servers are known only from the answer, so this first request goes to the gate
      // hosts.
      engine().SetActiveHosts(engine().gateHosts());
      engine().DownloadMemory(BuildGateQuery(context()), "", PreDownloadMemoryForwarder(*this),
                              UserValue(*this));
      return;
    case kStageReleaseMap:
      stepReady_ = 0;
      Request("version_map.txt");
      return;
    case kStagePatchList:
      stepReady_ = 0;
      // The installed version names the folder; it may hold any character.
      Request(download::EncodeUrlPath(PatchPath(context(), target, "patch_list.txt")));
      return;
    case kStageDownload: {
      // The probe answers from a later pump: the stage waits for it.
      stepReady_ = 0;
      engine().SetActiveHosts(hosts_);
      // The executable's patch serves as the sample: whether it exists under ".patch" decides the
      // suffix OnProbed sets for the patches.
      const std::string probe = PatchPath(context(), target, GameExecutableName() + ".patch");
      // On false no answer is to be expected, so the stage fails here instead of waiting for one.
      if (!engine().ProbeFile(probe, "", PreDownloadProbeForwarder(*this), UserValue(*this))) {
        FailStage(-1, "ProbeFile URL is empty", probe);
      }
      return;
    }
    case kStageFinish:
      FinishPreDownload();  // deletes this machine
      return;
    default:
      return;
  }
}

void PreDownloadState::Request(const std::string& urlPath) {
  // The active hosts are a setting of the engine, last pointed at the gate by the first stage, so
  // each request selects the file servers again.
  engine().SetActiveHosts(hosts_);
  engine().DownloadMemory(urlPath, "", PreDownloadMemoryForwarder(*this), UserValue(*this));
}

void PreDownloadState::OnMemoryDownloaded(int code, const std::string& requestPath,
                                          const char* data, size_t size,
                                          const std::string& message) {
  // Marks the request as answered. Each path below replaces this through SetStage, either with the
  // next stage or with a failure.
  stepReady_ = -1;
  if (code < 0) {
    // The patch list is optional. PlanOffer has emptied the patch slot, so going on without a list
    // fetches every file whole.
    if (stage_ == kStagePatchList) {
      SetStage(kStageDownload, kStageDownload);  // no patch list: whole files
    } else {
      FailStage(code, "PreDlc Request:7 Failed:" + message, requestPath);
    }
    return;
  }
  // Copied by pointer and size, so the data needs no terminator; null data becomes an empty
  // answer.
  const std::string answer = data != nullptr ? std::string(data, size) : std::string();
  switch (stage_) {
    case kStageGate:
      OnGateAnswer(answer);
      return;
    case kStageReleaseMap:
      OnReleaseMap(answer);
      return;
    case kStagePatchList:
      OnPatchList(answer);
      return;
    default:
      FailStage(0, "PreDlc Request:7 Failed: unknown", requestPath);
  }
}

void PreDownloadState::OnGateAnswer(const std::string& answer) {
  std::vector<std::string> gameHosts;
  std::vector<std::string> preDownloadHosts;
  std::string error;
  if (!ParseGateAddresses(answer, &gameHosts, &preDownloadHosts, &error)) {
    FailStage(0, "PreDlc parse gate dlcAddr Failed:" + error, GateAnswerDetail(context(), answer));
    return;
  }
  if (preDownloadHosts.empty()) {
    FailStage(0, std::string(), std::string());  // nothing offered: a silent end
    return;
  }
  engine().SetCdnHosts(preDownloadHosts);
  // Keeps the engine's own form of the list, which later requests pass back to SetActiveHosts.
  hosts_ = engine().cdnHosts();
  SetStage(kStageReleaseMap, kStageReleaseMap);
}

void PreDownloadState::OnReleaseMap(const std::string& answer) {
  context::LauncherContext& ctx = context();
  versionmap::VersionMap& offered = ctx.VersionMapSlot(VersionSlot::kRemotePreDownload);
  std::string error;
  if (!versionmap::ParseVersionMap(answer, &offered, &error)) {
    FailStage(0, "PreDlc parse remote Failed: :" + error, GateAnswerDetail(ctx, answer));
    return;
  }
  // The paths and the version are both checked before PlanOffer writes anything to disk.
  if (!OfferedPathsAreSafe()) return;
  const std::string version = versionmap::VersionOf(offered);
  // Admissible (1) only for a release version after the installed one (and
  // equal to a pending update's): only such a version names a folder.
  const int admissible =
      versionmap::CompareReleaseVersions(version, ctx.versions.game, ctx.versions.remoteGame);
  if (admissible != 1) {
    FailStage(0, RefusalText(services(), admissible), std::string());
    return;
  }
  // Has to precede PlanOffer, whose ReleaseFolder call reads the version from the context.
  ctx.preDownload.SetVersion(version);
  PlanOffer(answer);
}

// Every path of the offered map becomes a file below the release folder.
bool PreDownloadState::OfferedPathsAreSafe() {
  const versionmap::VersionMap& offered = context().VersionMapSlot(VersionSlot::kRemotePreDownload);
  for (const auto& [path, entry] : offered) {
    // The version entry shares the map with the files but its key is not a file path, so it is
    // exempt.
    if (path == versionmap::kVersionEntryKey || versionmap::IsSafeReleasePath(path)) continue;
    FailStage(0, "PreDlc parse remote Failed: :invalid release path", path);
    return false;
  }
  return true;
}

void PreDownloadState::PlanOffer(const std::string& answer) {
  context::LauncherContext& ctx = context();
  const std::string folder = ReleaseFolder();
  base::CreateFolderTree(folder);
  // Without `wanted` this run is only a check: it works out the plan but writes no map and starts
  // no transfer.
  const bool wanted = ctx.preDownload.wanted;
  if (wanted) {
    // Its presence marks the release's download as started and unfinished.
    const std::string tmpMap = base::JoinPath(folder, kPreDownloadTmpMapName);
    if (!base::WriteFileAtomic(tmpMap, answer)) {
      FailStage(0, "PreDlc Write Failed:", tmpMap);
      return;
    }
  }
  versionmap::VersionMap& plan = ctx.VersionMapSlot(VersionSlot::kUpdatePreDownload);
  // The slot is shared and may still hold the plan of an earlier run.
  plan.clear();
  versionmap::VersionMap installed;
  const std::string game = ctx.GamePath();
  if (!game.empty() && versionmap::LoadVersionMapFile(base::JoinPath(game, "version_map.txt"),
                                                      &installed, nullptr)) {
    std::vector<std::string> removed;
    versionmap::CompareVersionMaps(&installed, ctx.VersionMapSlot(VersionSlot::kRemotePreDownload),
                                   &plan, &removed);
  }
  // Two cases skip the transfers, and planPending_ tells them apart in FinishPreDownload. A check
  // that finds three files sets it and ends as an offer; an empty plan clears it and ends as
  // complete.
  if (plan.empty() || !wanted) {
    planPending_ = !plan.empty();
    SetStage(kStageFinish, kStageFinish);
    return;
  }
  planPending_ = true;
  // Emptied now, so a patch list that is skipped or fails to arrive cannot leave older patches in
  // use.
  ctx.VersionMapSlot(VersionSlot::kPreDownloadPatch).clear();
  // Patch requests need the option switched on and an installed version, because that version
  // names the patch folder.
  const PreDownloadStage next =
      ctx.gate.patchOption > 0 && !ctx.versions.game.empty() ? kStagePatchList : kStageDownload;
  SetStage(next, next);
}

void PreDownloadState::OnPatchList(const std::string& answer) {
  versionmap::VersionMap& patches = context().VersionMapSlot(VersionSlot::kPreDownloadPatch);
  // Drops whatever a failed parse may have left, so an unreadable list means whole files instead
  // of a failed run.
  if (!versionmap::ParseVersionMap(answer, &patches, nullptr)) patches.clear();
  SetStage(kStageDownload, kStageDownload);
}

void PreDownloadState::OnProbed(int code, const std::string& requestPath, bool exists,
                                const std::string& message) {
  if (code < 0) {
    // A negative value means a failure is already recorded; the first one is kept.
    if (stepReady_ >= 0) FailStage(code, message, requestPath);
    return;
  }
  services().patchSuffix = exists ? ".patch" : ".qvdiff";
  StartPreDownloads();
}

void PreDownloadState::StartPreDownloads() {
  context::LauncherContext& ctx = context();
  engine().SetActiveHosts(hosts_);
  engine().CancelAll(1);  // mode 1: the pre-download's speed cap
  stepReady_ = 0;
  engine().ResetStatistics();
  const versionmap::VersionMap& plan = ctx.VersionMapSlot(VersionSlot::kUpdatePreDownload);
  const versionmap::VersionMap& patches = ctx.VersionMapSlot(VersionSlot::kPreDownloadPatch);
  // Either condition alone is not enough: with the option on but an empty list, PlanDownload gets
  // null and plans whole files.
  const bool usePatches = ctx.gate.patchOption > 0 && !patches.empty();
  const std::string folder = ReleaseFolder();
  // Set first: a file already complete is reported from inside DownloadFile.
  remainingFiles_ = static_cast<int32_t>(plan.size());
  transfersStarted_ = true;
  int64_t total = 0;
  for (const auto& [path, entry] : plan) {
    const auto [name, request, wanted] = PlanDownload(
        ctx, target, path, entry, usePatches ? &patches : nullptr, services().patchSuffix);
    // `wanted` describes what is really fetched, patch or whole file, so the total counts transfer
    // bytes and not installed sizes.
    total += wanted.size;
    engine().DownloadFile(request, base::JoinPath(folder, name), wanted.md5, wanted.size,
                          PreDownloadFileForwarder(services()),
                          PreDownloadProgressForwarder(services()), UserValue(*this), 0, 0);
  }
  engine().SetTotalBytes(total);
  ctx.Publish(context::DownloadProgress{context::DownloadRun::kPreDownload, engine().totalBytes(),
                                        engine().doneBytes()});
  ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageProgress, 1});
  PostToGameWindows(services(), LM_GAME_PREDLC_STATE, 0, 3);
}

void PreDownloadState::OnFileDownloaded(int code, const std::string& requestPath,
                                        const std::string& message) {
  // The count falls only on success. With three files, two successes and one failure leave it at
  // 1, so the done check cannot mistake the run for complete.
  if (code >= 0) {
    --remainingFiles_;
  } else if (stepReady_ >= 0) {
    FailStage(code, message, requestPath);  // the first failure is kept
  }
}

void PreDownloadState::OnProgress(double bytesPerSecond) {
  engine().AddSpeedSample(bytesPerSecond);
}

void PreDownloadState::MarkFolderFinished() {
  const std::string folder = ReleaseFolder();
  const std::string tmpMap = base::JoinPath(folder, kPreDownloadTmpMapName);
  // The rename removes the mark of an unfinished download and supplies the map
  // LocalPreDownloadStatus looks for. A second call finds no offered map and does nothing, which
  // lets FinishPreDownload call this again after CheckPreDownloadDone.
  if (base::FileExists(tmpMap)) {
    base::MoveFileOver(tmpMap, base::JoinPath(folder, kPreDownloadMapName));
  }
}

void PreDownloadState::CheckPreDownloadDone() {
  // While the probe is still out, the stage is already the download and the count may be zero.
  // Without the flag, that would pass for a finished download.
  if (!transfersStarted_ || remainingFiles_ > 0) return;
  MarkFolderFinished();
  // Cleared before the finish stage, which would otherwise report the files just fetched as a new
  // offer.
  planPending_ = false;
  SetStage(kStageFinish, kStageFinish);
  engine().ReportSpeed("done");
}

void PreDownloadState::FinishPreDownload() {
  context::LauncherContext& ctx = context();
  // Idle with zero makes any further Update a no-op.
  SetStage(kStageIdle, 0);
  if (planPending_) {
    ctx.Publish(
        context::PreDownloadPageChanged{kPreDownloadPageOffer, 0});  // a check found files to fetch
    Ended(PreDownloadEnd::kOffered);
  } else {
    // A plan that was empty from the start is finished as it stands.
    MarkFolderFinished();
    const std::string version = ctx.preDownload.Version();
    std::vector<std::string>& folders = ctx.preDownload.folders.Get();
    // A release pre-downloaded before is already listed and must not be added twice.
    if (std::find(folders.begin(), folders.end(), version) == folders.end()) {
      folders.push_back(version);
    }
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageFinish, 0});
    PostToGameWindows(services(), LM_GAME_PREDLC_STATE, 0, 4);
    Ended(PreDownloadEnd::kComplete);
  }
  // One run uses up the wish; until it is set again, later runs only check.
  ctx.preDownload.wanted = false;
  StopPreDownload(services(), true);  // deletes this machine
}

void PreDownloadState::EndAfterFailure() {
  context::LauncherContext& ctx = context();
  // Leaving the failed stage keeps later Update calls from coming here again while the box is
  // open. stepReady_ stays negative, so late file errors do not replace the reported one.
  SetStage(kStageIdle, stepReady_);
  // The other files of a failed download stop now, not when they are done.
  if (transfersStarted_ && engine().mode() == 1) engine().CancelAll(1);
  transfersStarted_ = false;
  ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
  ctx.preDownload.wanted = false;
  // The callbacks below may run after this object is gone, so they hold the services directly.
  UpdateServices& svc = services();
  if (errorText.empty()) {
    Ended(PreDownloadEnd::kNothingOffered);
    StopPreDownload(svc, true);  // deletes this machine
    return;
  }
  Ended(PreDownloadEnd::kFailed);
  // The box may close after a run has replaced this machine by a newer one,
  // which it must leave alone.
  std::weak_ptr<const void> alive = AliveFlag();
  // Used only for comparison, never dereferenced.
  const State* self = this;
  ShowUpdateError(*this, std::string(), "STRING_CONFIRM", [&svc, alive, self](bool) {
    // The answer is passed to the worker thread, where the machine is checked and stopped in one
    // task.
    base::PostTask(base::kWorkerThreadId, [&svc, alive, self] {
      // Both tests are needed: a newer machine could sit at the same address, which the expired
      // flag reveals, and a living state need not be the current machine.
      if (!alive.expired() && PreDownloadMachine(svc) == self) StopPreDownload(svc, true);
    });
  });
}

void PreDownloadState::Exit(State*) {
  // A pre-download never cancels a game download's files: once a run has
  // taken the engine over (mode 0), this machine's files are gone already.
  if (stage_ == kStageDownload && engine().mode() == 1) engine().CancelAll(1);
  // Follows the cancel, whose condition still needs the old stage.
  SetStage(kStageIdle, 0);
  remainingFiles_ = 0;
}

}  // namespace kvx::update
