// The windows' one way to change what the engine does. Every call is a
// command the worker carries out (posted to it) or, for the values the UI
// thread owns (the settings), a change made here under the context's lock
// followed by what the worker must re-read. No window posts closures to the
// worker or changes an engine value itself.
#pragma once

#include <cstdint>
#include <string>

#include "ui/remote_images.h"

namespace kvx::context {
struct LocalSettings;
}

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {

class EngineController {
 public:
  explicit EngineController(update::UpdateServices& services) : services_(services) {}
  EngineController(const EngineController&) = delete;
  EngineController& operator=(const EngineController&) = delete;

  // A run for the game (install, update or check); the game starts after
  // it when `launchAfter`.
  void StartGameRun(bool launchAfter);
  // The launcher's own check, followed by the game's.
  void CheckLauncher();
  // A full check of the installed game's files.
  void RepairGame();
  // Pauses the engine's transfers, or resumes them.
  void TogglePause();
  // The player asked for the pre-download: it starts now, or once the run
  // under way is over.
  void StartPreDownload();
  // The player paused (or took back the pause of) the pre-download; a
  // paused one is not resumed by itself.
  void SetPreDownloadPausedByUser(bool paused);
  // The game's install folder is `folder` now; the worker re-reads the
  // installed version and the windows refresh.
  void SetGamePath(const std::string& folder);
  // The settings window's confirmed result.
  void ApplySettings(const context::LocalSettings& changed);
  // A game window that wants the launcher's news.
  void RegisterGameWindow(int64_t handle);
  // A message to every game window (answers to the game's questions, status
  // changes); sent from the worker like every message to the game.
  void TellGameWindows(uint32_t message, int64_t wParam, int64_t lParam);
  // Banner images fetched by the engine.
  ImageFetch ImageFetcher();

 private:
  update::UpdateServices& services_;
};

}  // namespace kvx::ui
