// PreDownloadState: the second machine, beside the main one. It asks the
// gate for the pre-download servers, fetches the offered release map, checks
// that the offer comes after the installed game, plans the difference and,
// when the player asked for it, downloads the files (or their patches) into
// the release's own folder below "update/predownload" (the layout is in
// predownload_folders.h). A later update to that release takes them from
// there. The machine removes itself when it is done or failed; every run of
// the main machine stops it first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/state.h"
#include "update/update_services.h"

namespace kvx::update {

class PreDownloadState : public State {
 public:
  explicit PreDownloadState(UpdateServices& services);
  ~PreDownloadState() override;
  using State::Exit;

  StateKind Kind() const override { return StateKind::kPreDownload; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnFileDownloaded(int code, const std::string& requestPath,
                        const std::string& message) override;
  void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data, size_t size,
                          const std::string& message) override;
  void OnProbed(int code, const std::string& requestPath, bool exists,
                const std::string& message) override;
  void OnProgress(double bytesPerSecond) override;
  bool IsTransferring() const override { return stage_ == kStageDownload; }

  PreDownloadStage stage() const { return stage_; }

 private:
  // The action of the current stage, once it is ready.
  void RunStage();
  void Request(const std::string& urlPath);
  void OnGateAnswer(const std::string& answer);
  void OnReleaseMap(const std::string& answer);
  bool OfferedPathsAreSafe();
  void PlanOffer(const std::string& answer);
  void OnPatchList(const std::string& answer);
  void StartPreDownloads();
  void CheckPreDownloadDone();
  void FinishPreDownload();
  void EndAfterFailure();
  // Renames the offered map to the finished map, when it is there.
  void MarkFolderFinished();

  void SetStage(PreDownloadStage stage, int32_t stepReady);
  // Records the first failure: stage 7. An empty text ends silently.
  void FailStage(int32_t code, std::string text, std::string detail);
  void Ended(PreDownloadEnd end);
  std::string ReleaseFolder() const;

  PreDownloadStage stage_ = kStageIdle;
  // > 0: run the stage's action on the next tick; 0: waiting; < 0: a
  // failure was recorded.
  int32_t stepReady_ = 0;
  int32_t remainingFiles_ = 0;
  bool planPending_ = false;
  bool transfersStarted_ = false;
  // The pre-download servers, kept here: the idle poll beside this machine
  // sets the engine's CDN list to the game's servers.
  std::vector<std::string> hosts_;
};

}  // namespace kvx::update
