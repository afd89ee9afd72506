// PrepareState opens every run: it stops a running pre-download, loads the
// installed map (or rebuilds it by hashing the installation), asks the gate
// service for the file servers and the run's switches, and hands over to the
// release map request, or straight to the version check when the gate
// already delivered the game's release map.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "update/state.h"
#include "update/target_files.h"

namespace kvx::update {

class PrepareState : public State {
 public:
  PrepareState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kPrepare; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;
  void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data, size_t size,
                          const std::string& message) override;

  size_t hashTotal() const { return hashTotal_; }
  bool releaseMapFromGate() const { return releaseMapFromGate_; }

 private:
  void StopRunningPreDownload();
  void PrepareLauncher();
  void PrepareGame();
  // Hashes queued files for about kHashSlice; true once the queue is empty,
  // false while files are left or the player is leaving.
  bool HashQueuedFiles();
  static constexpr std::chrono::milliseconds kHashSlice{100};
  void HandleLauncherGate(int code, const std::string& answer);
  void HandleGameGate(int code, const std::string& requestPath, const std::string& answer,
                      const std::string& message);

  TargetFiles files_;
  std::string scanFolder_;
  std::deque<std::string> hashQueue_;
  size_t hashTotal_ = 0;
  bool releaseMapFromGate_ = false;
};

// The settings window's repair: deletes the alias copies and the game's
// installed map, then starts a game run, which hashes the installation and
// downloads every file that differs. Any thread.
void RepairGame(UpdateServices& services);

}  // namespace kvx::update
