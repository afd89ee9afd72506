/*
 * Turns the difference between the installed map and the release map into a plan and picks the
 * next state from what is left of it. Enter fills the shared update slot and removed_ in one
 * comparison and marks the result done. Update waits for that, trims the plan for a game run or
 * handles a dropped skin package for a launcher run, and then branches. The plan lives in the
 * context, not in this state, so DownloadFilesState reads the same slot later.
 */
#include "update/check_version_state.h"

#include <algorithm>
#include <memory>

#include "base/file_util.h"
#include "context/engine_events.h"
#include "update/download_files_state.h"
#include "update/enter_game_state.h"
#include "update/install_file.h"
#include "update/request_patch_state.h"
#include "update/state_machine.h"
#include "update/update_services.h"
#include "versionmap/release_path.h"
#include "versionmap/version_map.h"

namespace kvx::update {

namespace {
constexpr const char* kSkinPackageName = "resources.zip";
}  // namespace

CheckVersionState::CheckVersionState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

void CheckVersionState::Enter(State*) {
  context().Publish(context::StateChanged{});
  files_ = FilesOf(context(), target);
  removed_.clear();
  context::LauncherContext& ctx = context();
  versionmap::CompareVersionMaps(&ctx.VersionMapSlot(files_.localKey),
                                 ctx.VersionMapSlot(files_.remoteKey),
                                 &ctx.VersionMapSlot(files_.updateKey), &removed_);
  ctx.Publish(context::ApplyProgress{100});
  result = StateResult::kDone;
}

// Paths that an interrupted apply of this very release already put in place
// leave the plan; an apply list of another release is stale. A listed file
// that is no longer there with its planned size (the folder was emptied or
// changed since) stays in the plan.
void CheckVersionState::DropAppliedFiles() {
  const std::string listPath = ApplyListPath(context());
  versionmap::ApplyList applied;
  if (!versionmap::ReadApplyList(listPath, &applied)) return;
  if (applied.version != context().versions.remoteGame) {
    base::RemoveFile(listPath);
    return;
  }
  versionmap::VersionMap& plan = context().VersionMapSlot(files_.updateKey);
  for (const std::string& path : applied.files) {
    auto planned = plan.find(path);
    if (planned == plan.end() || !versionmap::IsSafeReleasePath(path)) continue;
    // The size alone decides here, not the digest. With 500 bytes planned, a listed file of 500
    // bytes leaves the plan, while one of 300 bytes stays in it and is fetched again. When the
    // last entry goes, Update finds the plan empty and promotes the release map.
    if (base::FileSize(base::JoinPath(files_.folder, path)) == planned->second.size) {
      plan.erase(planned);
    }
  }
}

// A launcher release without the skin package removes the local one; no
// other file the release dropped is deleted.
void CheckVersionState::RemoveDroppedSkinPackage() {
  auto it = std::find(removed_.begin(), removed_.end(), kSkinPackageName);
  if (it == removed_.end()) return;
  removed_.erase(it);
  const std::string package = base::JoinPath(files_.folder, kSkinPackageName);
  if (base::FileExists(package)) {
    base::RemoveFile(package);
    context().flow.SetSkinPackageChange(context::SkinPackageChange::kRemoved);
  }
}

void CheckVersionState::FinishWithoutWork() {
  context::LauncherContext& ctx = context();
  if (base::FileExists(files_.tmpMapPath)) {
    // The temporary map is deleted after a successful promotion; when the promotion fails it stays
    // on disk.
    if (PromoteFile(files_.tmpMapPath, files_.localMapPath)) base::RemoveFile(files_.tmpMapPath);
    if (target == kGameTarget) {
      ctx.ReadLocalGameVersion();
      const std::string listPath = ApplyListPath(ctx);
      if (base::FileExists(listPath)) base::RemoveFile(listPath);
    } else {
      const std::string launcher = versionmap::ReadVersionField(files_.localMapPath, "1.0.0");
      ctx.UpdateVersions([&launcher](context::Versions& v) { v.launcher = launcher; });
    }
  }
  UpdateServices& svc = services();
  if (ctx.flow.skinPackageChange() != context::SkinPackageChange::kNone) {
    // The continuation refers to the services object and not to this state, so it needs none of
    // this state's members when it runs after the skin reload.
    ReloadSkinThen(*this, [&svc] { ChangeState(svc, std::make_unique<EnterGameState>(svc)); });
  } else {
    ChangeState(svc, std::make_unique<EnterGameState>(svc));
  }
}

void CheckVersionState::Update() {
  if (result == StateResult::kPending) return;
  if (target == kGameTarget) {
    DropAppliedFiles();
  } else {
    RemoveDroppedSkinPackage();
  }
  context::LauncherContext& ctx = context();
  if (ctx.VersionMapSlot(files_.updateKey).empty()) {
    FinishWithoutWork();
    return;
  }
  const std::string& installed = target == kGameTarget ? ctx.versions.game : ctx.versions.launcher;
  // DownloadFilesState plans patches when this slot has entries, so a list left by an earlier run
  // must go. With nothing installed the branch below skips RequestPatchState, the slot stays empty
  // and whole files are fetched.
  ctx.VersionMapSlot(files_.patchKey).clear();
  if (ctx.gate.patchOption > 0 && !installed.empty()) {
    ChangeState(services(), std::make_unique<RequestPatchState>(services(), target));
  } else {
    ChangeState(services(), std::make_unique<DownloadFilesState>(services(), target));
  }
}

void CheckVersionState::Exit(State*) { removed_.clear(); }

}  // namespace kvx::update
