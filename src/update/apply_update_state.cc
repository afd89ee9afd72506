#include "update/apply_update_state.h"

#include <algorithm>
#include <memory>

#include "base/file_util.h"
#include "base/string_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"
#include "patch/exit_flag.h"
#include "patch/patch_container.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/install_file.h"
#include "update/patched_file.h"
#include "update/state_machine.h"
#include "update/update_services.h"
#include "versionmap/release_path.h"

namespace kvx::update {

namespace {

// A slice ends once it has run longer than this (checked before each file).
constexpr uint32_t kSliceMs = 999;

bool IsBrowserRuntimeFile(const std::string& path) { return base::StartsWith(path, "cef"); }

bool IsFontFile(const std::string& path) {
  const size_t found = path.find(".ttf");
  return found != std::string::npos && found + 4 == path.size();
}

}  // namespace

ApplyUpdateState::ApplyUpdateState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

bool ApplyUpdateState::UsePatches() const {
  return context().gate.patchOption > 0 && !context().VersionMapSlot(files_.patchKey).empty();
}

std::string ApplyUpdateState::DownloadedPath(const std::string& path) const {
  return base::JoinPath(updateFolder_, path);
}

std::string ApplyUpdateState::PatchFilePath(const std::string& path) const {
  return DownloadedPath(path) + services().patchSuffix;
}

void ApplyUpdateState::FailToWrite(const std::string& path) {
  Fail(0, "Apply Failed", " " + path + " ");
}

void ApplyUpdateState::Enter(State*) {
  context().Publish(context::StateChanged{});
  result = StateResult::kPending;
  patch::SetExitRequested(false);
  files_ = FilesOf(context(), target);
  updateFolder_ = context().UpdateFolder();
  if (target == kLauncherTarget) {
    ApplyLauncherUpdate();
  } else {
    EnterGame();
  }
}

void ApplyUpdateState::Update() {
  if (target == kGameTarget) {
    if (result == StateResult::kPending) {
      if (wholeFilesOutstanding_ == 0) ApplySlice();
    } else if (result == StateResult::kFailed) {
      ChangeState(services(), std::make_unique<ExceptionState>(services(), *this));
    } else {
      ChangeState(services(), std::make_unique<EnterGameState>(services()));
    }
    return;
  }
  if (result == StateResult::kPending) {
    if (launcherPlacing_ && wholeFilesOutstanding_ == 0) PlaceLauncherFiles();
    return;
  }
  // A failed launcher apply ends here too: the launcher never shows an
  // update error.
  UpdateServices& svc = services();
  if (context().flow.skinPackageChange() != context::SkinPackageChange::kNone) {
    ReloadSkinThen(*this, [&svc] { ChangeState(svc, std::make_unique<EnterGameState>(svc)); });
  } else {
    ChangeState(svc, std::make_unique<EnterGameState>(svc));
  }
}

void ApplyUpdateState::Exit(State*) {
  applyTotal_ = 0;
  pendingFiles_.clear();
  applying_.clear();  // waits for running patches; a leaving player has stopped them
}

// ---- patches and the whole-file fallback ------------------------------------

PatchRequest ApplyUpdateState::PatchRequestFor(const std::string& path,
                                               const std::string& installed) const {
  const versionmap::VersionMap& plan = context().VersionMapSlot(files_.updateKey);
  auto wanted = plan.find(path);
  PatchRequest request;
  request.patchOption = context().gate.patchOption;
  request.installed = installed;
  request.output = DownloadedPath(path);
  request.patch = PatchFilePath(path);
  request.md5 = wanted != plan.end() ? wanted->second.md5 : std::string();
  return request;
}

ApplyUpdateState::PatchStep ApplyUpdateState::PatchFile(const std::string& path,
                                                        const std::string& installed) {
  int code = 0;
  const PatchOutcome outcome = ApplyCheckedPatch(PatchRequestFor(path, installed), &code);
  return AfterPatch(path, outcome, code);
}

ApplyUpdateState::PatchStep ApplyUpdateState::AfterPatch(const std::string& path,
                                                         PatchOutcome outcome, int code) {
  switch (outcome) {
    case PatchOutcome::kApplied:
      return PatchStep::kPlace;
    case PatchOutcome::kAlreadyInstalled:
      return PatchStep::kInstalled;
    case PatchOutcome::kFailed:
      break;
  }
  patchFailures_[path] = path + "(" + std::to_string(code) + ")";
  if (patch::ExitRequested()) {
    // The player is leaving: the file counts as failed, nothing is fetched.
    failedWholeFiles_.insert(path);
    if (target == kGameTarget) failedFiles_.push_back(patchFailures_[path]);
    return PatchStep::kFailed;
  }
  wholeFileQueue_.push_back(path);
  return PatchStep::kWholeFileNeeded;
}

void ApplyUpdateState::StartWholeFileDownloads() {
  const versionmap::VersionMap& plan = context().VersionMapSlot(files_.updateKey);
  engine().SetActiveHosts(engine().cdnHosts());
  std::vector<std::string> queue = std::move(wholeFileQueue_);
  wholeFileQueue_.clear();
  // Counted first: an already complete file is reported inside DownloadFile.
  wholeFilesOutstanding_ += static_cast<int32_t>(queue.size());
  for (const std::string& path : queue) {
    wholeFiles_.insert(path);
    const versionmap::VersionEntry& entry = plan.at(path);
    engine().DownloadFile(path, DownloadedPath(path), entry.md5, entry.size,
                          FileForwarder(services()), ProgressForwarder(services()),
                          UserValue(*this), 0, 0);
  }
}

void ApplyUpdateState::OnFileDownloaded(int code, const std::string& requestPath,
                                        const std::string&) {
  if (wholeFiles_.count(requestPath) == 0 || wholeFilesOutstanding_ == 0) return;
  --wholeFilesOutstanding_;
  if (code < 0) {
    failedWholeFiles_.insert(requestPath);
    if (target == kGameTarget) failedFiles_.push_back(patchFailures_[requestPath]);
    return;
  }
  if (target == kGameTarget) pendingFiles_.push_back(requestPath);
}

// ---- game -----------------------------------------------------------------

void ApplyUpdateState::EnterGame() {
  context::LauncherContext& ctx = context();
  applyList_ = versionmap::ApplyList();
  if (versionmap::ReadApplyList(ApplyListPath(ctx), &applyList_) &&
      applyList_.version != ctx.versions.remoteGame) {
    applyList_.files.clear();
  }
  applyList_.version = ctx.versions.remoteGame;
  patchCleanupFrom_ = 0;
  pendingFiles_.clear();
  for (const auto& [path, entry] : ctx.VersionMapSlot(files_.updateKey)) {
    // The launcher's executable may ship with the game; it is never applied
    // to the game folder.
    if (path != LauncherExecutableName()) pendingFiles_.push_back(path);
  }
  applyTotal_ = static_cast<int32_t>(pendingFiles_.size());
  failedFiles_.clear();
  patchJobs_ = ParallelPatchJobs();
  ctx.Publish(context::ApplyProgress{0});
}

void ApplyUpdateState::ApplySlice() {
  const bool usePatches = UsePatches();
  const uint32_t start = services().NowTick();
  bool finishedAny = false;
  for (;;) {
    StartApplying(usePatches);
    // A file whose patch still runs holds back the ones behind it; the
    // worker comes back on its next tick.
    if (applying_.empty() || !applying_.front().Ready()) break;
    ApplyingFile file = std::move(applying_.front());
    applying_.pop_front();
    FinishApplying(file);
    finishedAny = true;
    if (services().NowTick() - start > kSliceMs) break;
  }
  if (finishedAny) {
    // A lost apply list costs the resume: the run stops rather than going
    // on without a record of what it did.
    const std::string listPath = ApplyListPath(context());
    if (!versionmap::WriteApplyList(listPath, applyList_)) {
      FailToWrite(listPath);
      return;
    }
    if (usePatches) DeleteAppliedPatches();
  }
  if (!pendingFiles_.empty() || !applying_.empty()) return;
  if (!wholeFileQueue_.empty()) {
    StartWholeFileDownloads();
    return;
  }
  if (wholeFilesOutstanding_ == 0) FinishGame();
}

bool ApplyUpdateState::NeedsPatch(const std::string& path, bool usePatches) const {
  return usePatches && versionmap::IsSafeReleasePath(path) &&
         context().VersionMapSlot(files_.patchKey).count(path) != 0 && wholeFiles_.count(path) == 0;
}

void ApplyUpdateState::StartApplying(bool usePatches) {
  // Files without a patch are taken too, but no further than this behind
  // the oldest unfinished one.
  constexpr size_t kMaxTaken = 64;
  // Two patches held in memory at once stay within this, unless one alone
  // is larger (it then runs by itself).
  constexpr uint64_t kPatchMemoryBudget = uint64_t{1} << 30;
  size_t running = 0;
  uint64_t memory = 0;
  for (const ApplyingFile& file : applying_) {
    if (!file.Ready()) {
      ++running;
      memory += file.memory;
    }
  }
  while (!pendingFiles_.empty() && applying_.size() < kMaxTaken) {
    const std::string& path = pendingFiles_.front();
    ApplyingFile file;
    if (NeedsPatch(path, usePatches)) {
      if (running >= patchJobs_) break;
      if (nextPatch_ != path) {
        // Read once, not at every tick the file waits for room.
        nextPatch_ = path;
        nextPatchMemory_ = patch::DeclaredInflatedLength(PatchFilePath(path));
      }
      const uint64_t needed = nextPatchMemory_;
      if (running > 0 && memory + needed > kPatchMemoryBudget) break;
      const std::string installed = base::JoinPath(files_.folder, path);
      CreateParentFolder(installed);
      file.memory = needed;
      file.patch = std::make_unique<PatchJob>(PatchRequestFor(path, installed));
      ++running;
      memory += needed;
    }
    file.path = std::move(pendingFiles_.front());
    pendingFiles_.pop_front();
    applying_.push_back(std::move(file));
  }
}

void ApplyUpdateState::FinishApplying(ApplyingFile& file) {
  const std::string& path = file.path;
  if (!versionmap::IsSafeReleasePath(path)) {
    failedFiles_.push_back(path);
    return;
  }
  const std::string installed = base::JoinPath(files_.folder, path);
  if (file.patch != nullptr) {
    switch (AfterPatch(path, file.patch->outcome(), file.patch->code())) {
      case PatchStep::kWholeFileNeeded:
      case PatchStep::kFailed:
        return;
      case PatchStep::kInstalled:
        FinishGameFile(path);
        return;
      case PatchStep::kPlace:
        break;
    }
  } else {
    CreateParentFolder(installed);
  }
  if (!PlaceFile(DownloadedPath(path), installed)) {
    failedFiles_.push_back(path);
    return;
  }
  if (path == GameExecutableName()) MarkExecutable(installed);
  FinishGameFile(path);
}

// The alias copy, then the record in the apply list.
void ApplyUpdateState::FinishGameFile(const std::string& path) {
  context::LauncherContext& ctx = context();
  if (auto alias = ctx.pathAliases.find(path); alias != ctx.pathAliases.end()) {
    if (!base::CopyFileOver(base::JoinPath(files_.folder, path),
                            base::JoinPath(files_.folder, alias->second))) {
      failedFiles_.push_back(path);
      return;
    }
  }
  applyList_.files.push_back(path);
  if (applyTotal_ > 0) {
    const int64_t remaining = static_cast<int64_t>(pendingFiles_.size() + applying_.size());
    ctx.Publish(context::ApplyProgress{static_cast<int32_t>(100 - remaining * 100 / applyTotal_)});
  }
}

// Patches of applied files are no longer needed. The first slice also
// covers files an interrupted run applied.
void ApplyUpdateState::DeleteAppliedPatches() {
  const versionmap::VersionMap& patches = context().VersionMapSlot(files_.patchKey);
  for (size_t i = patchCleanupFrom_; i < applyList_.files.size(); ++i) {
    const std::string& path = applyList_.files[i];
    if (patches.count(path) == 0 || !versionmap::IsSafeReleasePath(path)) continue;
    const std::string patchFile = PatchFilePath(path);
    if (base::FileExists(patchFile)) base::RemoveFile(patchFile);
  }
  patchCleanupFrom_ = applyList_.files.size();
}

void ApplyUpdateState::FinishGame() {
  if (!failedFiles_.empty()) {
    std::string detail = " ";
    for (const std::string& entry : failedFiles_) detail += entry + " ";
    Fail(0, "Apply Failed", detail);
    return;
  }
  context::LauncherContext& ctx = context();
  // Without the promoted map the next start sees an unfinished install and
  // plans this update again: that is not a success.
  if (!PromoteFile(files_.tmpMapPath, files_.localMapPath)) {
    FailToWrite(files_.localMapPath);
    return;
  }
  ctx.ReadLocalGameVersion();
  // A tmp map left behind also marks the install as unfinished.
  if (!base::RemoveFile(files_.tmpMapPath)) {
    FailToWrite(files_.tmpMapPath);
    return;
  }
  // A leftover apply list names this very version: a later run of it (a
  // repair) would skip the files it lists.
  const std::string listPath = ApplyListPath(ctx);
  if (base::FileExists(listPath) && !base::RemoveFile(listPath)) {
    FailToWrite(listPath);
    return;
  }
  engine().ReportDownloadEvent("23", "apply_update_game_success", false);
  result = StateResult::kDone;
}

// ---- launcher ---------------------------------------------------------------

void ApplyUpdateState::ApplyLauncherUpdate() {
  context::LauncherContext& ctx = context();
  ctx.flow.ClearWaitingFiles();
  // Lists an earlier replacement could not finish stay: this apply adds its
  // files to them (WriteUpdateList).
  failureText_.clear();
  const bool usePatches = UsePatches();
  const versionmap::VersionMap& patches = ctx.VersionMapSlot(files_.patchKey);
  for (const auto& [path, entry] : ctx.VersionMapSlot(files_.updateKey)) {
    if (!versionmap::IsSafeReleasePath(path)) continue;  // refused when placing
    const std::string installed = base::JoinPath(files_.folder, path);
    CreateParentFolder(installed);
    if (!usePatches || patches.count(path) == 0) continue;
    switch (PatchFile(path, installed)) {
      case PatchStep::kPlace:
        patchFilesToDelete_.push_back(PatchFilePath(path));
        break;
      case PatchStep::kInstalled:
        installedAlready_.insert(path);
        patchFilesToDelete_.push_back(PatchFilePath(path));
        break;
      case PatchStep::kWholeFileNeeded:
      case PatchStep::kFailed:
        break;
    }
  }
  launcherPlacing_ = true;
  if (!wholeFileQueue_.empty()) {
    StartWholeFileDownloads();
    if (wholeFilesOutstanding_ > 0) return;  // placed once they are here
  }
  PlaceLauncherFiles();
}

void ApplyUpdateState::PlaceLauncherFiles() {
  launcherPlacing_ = false;
  context::LauncherContext& ctx = context();
  std::vector<std::string> cefFiles;
  std::vector<std::string> fontFiles;
  for (const auto& [path, entry] : ctx.VersionMapSlot(files_.updateKey)) {
    if (!versionmap::IsSafeReleasePath(path)) {
      failureText_ += " " + path;
      continue;
    }
    if (failedWholeFiles_.count(path) != 0) {
      failureText_ += " " + patchFailures_[path];
      continue;
    }
    if (installedAlready_.count(path) != 0) continue;
    if (wholeFiles_.count(path) != 0) patchFilesToDelete_.push_back(PatchFilePath(path));
    if (path == LauncherExecutableName()) {
      ctx.flow.MarkLauncherWaiting();
    } else if (IsBrowserRuntimeFile(path)) {
      cefFiles.push_back(path);
      ctx.flow.MarkBrowserRuntimeWaiting();
    } else if (IsFontFile(path)) {
      fontFiles.push_back(path);
      ctx.flow.MarkFontsWaiting();
    } else if (PlaceFile(DownloadedPath(path), base::JoinPath(files_.folder, path))) {
      if (path == "resources.zip")
        ctx.flow.SetSkinPackageChange(context::SkinPackageChange::kReplaced);
    } else {
      failureText_ += " " + path;
    }
  }
  if (!failureText_.empty()) {
    Fail(0, "Apply Failed", failureText_);
    return;
  }
  FinishLauncher(cefFiles, fontFiles);
}

void ApplyUpdateState::FinishLauncher(const std::vector<std::string>& cefFiles,
                                      const std::vector<std::string>& fontFiles) {
  context::LauncherContext& ctx = context();
  // The lists go first: once the map is promoted nothing plans these files
  // again, so a lost list would drop the update for good. No flag may claim
  // a list that was not written.
  if (!WriteUpdateList("cef_update.txt", cefFiles)) {
    ctx.flow.ForgetBrowserRuntimeAndFonts();
    return;
  }
  if (!WriteUpdateList("font_update.txt", fontFiles)) {
    ctx.flow.ForgetFonts();
    return;
  }
  // A browser-runtime list left by an earlier replacement waits as well.
  ctx.MarkLeftoverBrowserRuntimeWaiting();
  if (!PromoteFile(files_.tmpMapPath, files_.localMapPath)) {
    FailToWrite(files_.localMapPath);
    return;
  }
  ctx.ReadLauncherVersion();
  if (!base::RemoveFile(files_.tmpMapPath)) {
    FailToWrite(files_.tmpMapPath);
    return;
  }
  for (const std::string& patchFile : patchFilesToDelete_) {
    if (base::FileExists(patchFile)) base::RemoveFile(patchFile);
  }
  result = StateResult::kDone;
}

bool ApplyUpdateState::WriteUpdateList(const char* name, const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  const std::string path = base::JoinPath(updateFolder_, name);
  // Entries an earlier replacement could not put in place are still owed.
  std::vector<std::string> merged;
  versionmap::ReadPathList(path, &merged);
  for (const std::string& entry : paths) {
    if (std::find(merged.begin(), merged.end(), entry) == merged.end()) merged.push_back(entry);
  }
  if (versionmap::WritePathList(path, merged)) return true;
  FailToWrite(path);
  return false;
}

}  // namespace kvx::update
