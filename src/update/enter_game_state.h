// EnterGameState: where every run ends when nothing is left to do, and where
// the launcher idles. Entering it asks to restart the launcher (a new one was
// applied) or starts the game (the run was started to play). While current
// it drives the idle launcher's periodic work: the remote content refresh,
// the launcher's self-check and the pre-download poll, a chain of requests
// (gate, game release map, offered release map, its patch list) that learns
// whether the next release can be pre-downloaded and how big it is
// (enter_game_poll.cc).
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
  // The answers of the pre-download poll.
  void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data, size_t size,
                          const std::string& message) override;

  // The launcher's self-check when it is due, else the pre-download poll
  // when that is due and a game is installed.
  void PeriodicChecks(uint32_t now);
  // After the poll learned the offered release: the panel's page (nothing
  // offered, the offer with its size, complete), or the pre-download itself
  // when the player wants it.
  void CheckPreDownloadAvailability();

  // 0 idle, else the answer the poll waits for: 2 gate, 3 game release map,
  // 4 offered release map, 5 its patch list.
  int32_t pollStep() const { return pollStep_; }

  uint32_t refreshInterval() const { return refreshInterval_; }
  uint32_t launcherCheckInterval() const { return launcherCheckInterval_; }
  uint32_t predownloadPollInterval() const { return predownloadPollInterval_; }

 private:
  // True when the restart prompt was shown (the game is then not started).
  bool PromptLauncherRestart();
  void StartGame();
  void ShowNotice(const std::string& messageId);
  // ---- the pre-download poll (enter_game_poll.cc)
  void StartPoll(uint32_t now);
  void PollRequest(int32_t step, const std::vector<std::string>& hosts, const std::string& urlPath);
  void OnPollGate(const std::string& answer);
  void OnPollGameMap(const std::string& answer);
  void OnPollOfferedMap(const std::string& answer);
  void OnPollPatchList(const std::string& answer);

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
