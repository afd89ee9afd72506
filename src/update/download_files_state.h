// DownloadFilesState gets every file of the plan into the launcher's
// "update" folder: it learns the release's patch suffix, takes what a
// pre-download already fetched, queues the rest with the download engine
// and waits until every file is done or one failed. Nothing in the
// installation is touched here.
#pragma once

#include <string>

#include "update/state.h"

namespace kvx::update {

class DownloadFilesState : public State {
 public:
  DownloadFilesState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kDownloadFiles; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnFileDownloaded(int code, const std::string& requestPath,
                        const std::string& message) override;
  void OnProbed(int code, const std::string& requestPath, bool exists,
                const std::string& message) override;

  // Queues every planned file (its patch when the patch list has one).
  void StartDownloads();

  int32_t queuedCount() const { return queuedCount_; }
  int32_t doneCount() const { return doneCount_; }

 private:
  // The pre-download folder of the release being installed, when it can
  // hold files for this run. *unfinished: its download was interrupted.
  std::string ReusablePreDownloadFolder(bool* unfinished);

  bool started_ = false;  // StartDownloads has queued the plan
  int32_t queuedCount_ = 0;
  int32_t doneCount_ = 0;
};

}  // namespace kvx::update
