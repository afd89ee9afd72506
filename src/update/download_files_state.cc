/*
 * Fills the update folder from the plan and counts what comes in. A game run first probes for one
 * patch file to learn the suffix, and the answer leads to StartDownloads; a launcher run goes
 * there directly. StartDownloads queues what the pre-download could not supply, and
 * OnFileDownloaded counts the successes. The callbacks do not change state themselves: Update acts
 * on a failure, or moves on to the apply once the two counters meet.
 */
#include "update/download_files_state.h"

#include <memory>

#include "base/file_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"
#include "update/apply_update_state.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/gate_query.h"
#include "update/predownload_take.h"
#include "update/state_machine.h"
#include "update/target_files.h"
#include "update/update_services.h"
#include "versionmap/release_path.h"
#include "versionmap/version_map.h"

namespace kvx::update {

DownloadFilesState::DownloadFilesState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

void DownloadFilesState::Enter(State*) {
  if (target == kLauncherTarget) {
    // Launcher runs use the suffix the last probe of the process chose.
    StartDownloads();
    return;
  }
  engine().SetActiveHosts(engine().cdnHosts());
  // One file stands for the whole release: if the executable's patch exists under ".patch", that
  // suffix is used for all its patches, otherwise ".qvdiff".
  const std::string probe = PatchPath(context(), target, GameExecutableName() + ".patch");
  // A false return means that no probe was started and no answer will arrive, so the run has to
  // fail here or it would wait forever.
  if (!engine().ProbeFile(probe, "", ProbeForwarder(*this), UserValue(*this))) {
    Fail(-1, "ProbeFile URL is empty", probe);
  }
}

void DownloadFilesState::OnProbed(int code, const std::string& requestPath, bool exists,
                                  const std::string& message) {
  // A negative code means that the request itself failed. A file that is merely absent arrives
  // with a code of zero or more and exists false, which is a valid answer.
  if (code < 0) {
    Fail(code, message, requestPath);
    return;
  }
  services().patchSuffix = exists ? ".patch" : ".qvdiff";
  StartDownloads();
}

std::string DownloadFilesState::ReusablePreDownloadFolder(bool* unfinished) {
  context::LauncherContext& ctx = context();
  *unfinished = false;
  if (target != kGameTarget || ctx.versions.remoteGame.empty()) return std::string();
  const std::string folder = base::JoinPath(ctx.PreDownloadFolder(), ctx.versions.remoteGame);
  // The version names a folder here, so it is checked as a path before the disk is asked about it.
  if (!versionmap::IsSafeReleasePath(ctx.versions.remoteGame) || !base::FolderExists(folder)) {
    return std::string();
  }
  if (base::FileExists(base::JoinPath(folder, "tmp_predownload_version_map.txt"))) {
    // A pre-download of this very release was interrupted: it stops for
    // good, and what it fetched is used here.
    *unfinished = true;
    context::MessageBoxRequest notice = context::ErrorNotice("STRING_ERROR_DLC_CLOSE");
    notice.done = [&ctx](int) {
      ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
    };
    ctx.ShowMessageBox(std::move(notice));
  }
  return folder;
}

void DownloadFilesState::StartDownloads() {
  context::LauncherContext& ctx = context();
  ctx.Publish(context::StateChanged{});
  const TargetFiles files = FilesOf(ctx, target);
  const versionmap::VersionMap& plan = ctx.VersionMapSlot(files.updateKey);
  const versionmap::VersionMap& patches = ctx.VersionMapSlot(files.patchKey);
  // Release paths come from the network: one that could leave the update
  // folder fails the run before any file is touched.
  for (const auto& [path, entry] : plan) {
    if (!versionmap::IsSafeReleasePath(path)) {
      Fail(download::kFileStartFailed, "Invalid release path", path);
      return;
    }
  }
  result = StateResult::kPending;
  // Until this is set, both counters are 0 and Update would take the run for finished while the
  // probe is still under way.
  started_ = true;
  engine().SetActiveHosts(engine().cdnHosts());
  engine().CancelAll(0);
  bool preDownloadUnfinished = false;
  const std::string preDownloadFolder = ReusablePreDownloadFolder(&preDownloadUnfinished);
  // Only a finished pre-download vouches for its files: an interrupted one
  // may have left a partial file without a resume file (a file is written
  // before its first resume file), so each of its files is checked.
  const bool checkTaken = ctx.gate.preDownloadCheck || preDownloadUnfinished;
  engine().ResetStatistics();
  queuedCount_ = 0;
  doneCount_ = 0;
  int64_t total = 0;
  // Without permission from the gate or without a patch list, PlanDownload gets a null list and
  // plans whole files.
  const bool usePatches = ctx.gate.patchOption > 0 && !patches.empty();
  const std::string updateFolder = ctx.UpdateFolder();
  for (const auto& [path, entry] : plan) {
    const auto [name, request, wanted] = PlanDownload(
        ctx, target, path, entry, usePatches ? &patches : nullptr, services().patchSuffix);
    // A file taken over counts neither in queuedCount_ nor in the total. With 10 planned files of
    // which 4 are taken, Update waits for 6; with all 10 taken it waits for none and goes on at
    // its next call.
    if (!preDownloadFolder.empty() &&
        TakeFromPreDownload(preDownloadFolder, updateFolder, name, wanted.md5, checkTaken)) {
      continue;
    }
    ++queuedCount_;
    total += wanted.size;
    engine().DownloadFile(request, base::JoinPath(updateFolder, name), wanted.md5, wanted.size,
                          FileForwarder(services()), ProgressForwarder(services()),
                          UserValue(*this), 0, 0);
  }
  engine().SetTotalBytes(total);
  ctx.Publish(context::DownloadProgress{context::DownloadRun::kUpdate, engine().totalBytes(),
                                        engine().doneBytes()});
}

void DownloadFilesState::OnFileDownloaded(int code, const std::string& requestPath,
                                          const std::string& message) {
  if (code < 0) {
    Fail(code, message, requestPath);
    return;
  }
  ++doneCount_;
}

void DownloadFilesState::Update() {
  // Failure is tested before the counters, so one failed file ends the run however many others
  // arrived. A failed launcher update goes to the idle state instead of the exception state.
  if (result == StateResult::kFailed) {
    if (target == kGameTarget) {
      ChangeState(services(), std::make_unique<ExceptionState>(services(), *this));
    } else {
      ChangeState(services(), std::make_unique<EnterGameState>(services()));
    }
    return;
  }
  if (!started_ || doneCount_ < queuedCount_) return;
  engine().ReportSpeed("done");
  if (target == kGameTarget) {
    // The flag is still set at this point of a first install; EnterGameState clears it after it
    // has started the game.
    if (context().installLog.firstInstall) {
      engine().ReportDownloadEvent("17", "download_game_finish", true);
    } else {
      engine().ReportDownloadEvent("22", "update_game_finish", true);
    }
  }
  ChangeState(services(), std::make_unique<ApplyUpdateState>(services(), target));
}

void DownloadFilesState::Exit(State*) {
  queuedCount_ = 0;
  doneCount_ = 0;
}

}  // namespace kvx::update
