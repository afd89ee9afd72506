// ApplyUpdateState turns the downloaded files in the "update" folder into
// the new installation. The game is patched or moved file by file in time
// slices of about a second per tick, every applied file recorded in the
// apply list so an interrupted run resumes where it stopped; the release map
// is promoted only at the very end. Game patches run on helper threads
// (patch_job.h), so the worker keeps ticking while a large file is rebuilt;
// files are finished in the order they were taken all the same. The
// launcher is applied in one go; what the running launcher cannot replace
// (its executable, the browser runtime, fonts) stays in the update folder
// for the self-replacement.
//
// A patched file must have the release map's digest before it replaces the
// installed one. When a patch fails or its output differs (the installed
// file was modified or damaged), the file is downloaded whole, once, and
// applied; only when that fails too does it count as failed.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "update/patch_job.h"
#include "update/patched_file.h"
#include "update/state.h"
#include "update/target_files.h"
#include "versionmap/version_map.h"

namespace kvx::update {

class ApplyUpdateState : public State {
 public:
  ApplyUpdateState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kApplyUpdate; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  // Results of the whole-file downloads that replace failed patches.
  void OnFileDownloaded(int code, const std::string& requestPath,
                        const std::string& message) override;

  int32_t applyTotal() const { return applyTotal_; }
  const std::vector<std::string>& failedFiles() const { return failedFiles_; }

 private:
  // ---- game
  // A file taken from the pending list, in key order: its patch may still
  // be running. Files are finished in the order they were taken, so the
  // apply list and the failures read as if they were applied one by one.
  struct ApplyingFile {
    std::string path;
    std::unique_ptr<PatchJob> patch;  // null: nothing to wait for
    uint64_t memory = 0;              // what the running patch holds
    bool Ready() const { return patch == nullptr || patch->Done(); }
  };
  void EnterGame();
  void ApplySlice();
  // Takes pending files while patch jobs may start.
  void StartApplying(bool usePatches);
  bool NeedsPatch(const std::string& path, bool usePatches) const;
  void FinishApplying(ApplyingFile& file);
  void FinishGameFile(const std::string& path);
  void DeleteAppliedPatches();
  void FinishGame();
  // ---- launcher
  void ApplyLauncherUpdate();
  void PlaceLauncherFiles();
  void FinishLauncher(const std::vector<std::string>& cefFiles,
                      const std::vector<std::string>& fontFiles);
  // Writes the path list `name` in the update folder unless `paths` is
  // empty; false (the run failed) when it cannot be written.
  bool WriteUpdateList(const char* name, const std::vector<std::string>& paths);
  // ---- shared
  // Fails the run with "Apply Failed" naming a file that could not be
  // written or removed.
  void FailToWrite(const std::string& path);
  bool UsePatches() const;
  std::string DownloadedPath(const std::string& path) const;
  std::string PatchFilePath(const std::string& path) const;
  // Applies the patch of `path` over `installed`: place the output, nothing
  // to do, the file must come whole (it is queued for that), or failed for
  // good (the player is leaving).
  enum class PatchStep { kPlace, kInstalled, kWholeFileNeeded, kFailed };
  PatchStep PatchFile(const std::string& path, const std::string& installed);
  PatchRequest PatchRequestFor(const std::string& path, const std::string& installed) const;
  PatchStep AfterPatch(const std::string& path, PatchOutcome outcome, int code);
  void StartWholeFileDownloads();

  TargetFiles files_;
  std::string updateFolder_;
  int32_t applyTotal_ = 0;
  std::deque<std::string> pendingFiles_;
  std::deque<ApplyingFile> applying_;
  size_t patchJobs_ = 1;   // patches that may run at once
  std::string nextPatch_;  // the patch waiting to start, and the memory it needs
  uint64_t nextPatchMemory_ = 0;
  std::vector<std::string> failedFiles_;
  versionmap::ApplyList applyList_;
  size_t patchCleanupFrom_ = 0;

  // Whole-file fallback.
  std::vector<std::string> wholeFileQueue_;
  std::set<std::string> wholeFiles_;
  std::map<std::string, std::string> patchFailures_;  // path -> failure entry
  std::set<std::string> failedWholeFiles_;
  int32_t wholeFilesOutstanding_ = 0;

  // Launcher.
  bool launcherPlacing_ = false;
  std::string failureText_;
  std::set<std::string> installedAlready_;
  std::vector<std::string> patchFilesToDelete_;
};

}  // namespace kvx::update
