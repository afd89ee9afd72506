// EnterGameState: where every run ends when nothing is left to do, and where
// the launcher idles. Entering it asks to restart the launcher (a new one was
// applied) or starts the game (the run was started to play). While current
// it drives the idle launcher's periodic work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/state.h"

namespace kvx::update {

// The name of the game's one-instance lock.
using context::kGameInstanceLockName;

class EnterGameState : public State {
 public:
  explicit EnterGameState(UpdateServices& services);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kEnterGame; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}

  // The periodic launcher self-check; later steps poll for a pre-download.
  void PeriodicChecks(uint32_t now);

  uint32_t refreshInterval() const { return refreshInterval_; }
  uint32_t launcherCheckInterval() const { return launcherCheckInterval_; }
  uint32_t predownloadPollInterval() const { return predownloadPollInterval_; }

 private:
  // True when the restart prompt was shown (the game is then not started).
  bool PromptLauncherRestart();
  void StartGame();
  void ShowNotice(const std::string& messageId);

  uint32_t refreshInterval_ = 0;
  uint32_t launcherCheckInterval_ = 0;
  uint32_t predownloadPollInterval_ = 0;
  int32_t pollStep_ = 0;
  std::vector<std::string> dlcHosts_;
  std::vector<std::string> preDlcHosts_;
};

// Milliseconds between the idle launcher's periodic jobs, from the server
// settings (minutes, taken when 1 to 99).
uint32_t RefreshIntervalMs(int32_t refreshMinutes);
uint32_t LauncherCheckIntervalMs(int32_t updateMinutes);
uint32_t PreDownloadPollIntervalMs(int32_t updateMinutes);

}  // namespace kvx::update
