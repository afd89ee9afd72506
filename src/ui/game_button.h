// The rules of the big game button: which text it carries, whether it can
// be pressed, which asset page shows under it, and whether a download or an
// update starts by itself.
#pragma once

#include <cstdint>
#include <string>

#include "update/engine_kinds.h"

namespace kvx::ui {

inline constexpr int kAssetPageNone = 0;
inline constexpr int kAssetPageSetup = 1;
inline constexpr int kAssetPageDownload = 2;
inline constexpr int kAssetPageCheck = 3;

struct GameButtonInputs {
  bool busy = false;
  update::StateKind kind = update::StateKind::kBase;  // of the current state
  update::UpdateTarget target = update::kLauncherTarget;
  bool paused = false;
  bool installed = false;    // the game executable is in the install folder
  bool interrupted = false;  // a game update was left half done
  bool updateAvailable = false;
  bool autoUpdate = true;
  bool stateFailed = false;
  bool messageBoxOpen = false;
  bool messageBoxShownThisRun = false;
  bool gameRunning = false;
  std::string currentTextId;  // what the button says now
};

enum class AutoRun { kNone, kContinueDownload, kUpdate };

struct GameButtonView {
  std::string textId;
  bool enabled = false;
  int page = kAssetPageNone;
  AutoRun autoRun = AutoRun::kNone;
};

GameButtonView DecideGameButton(const GameButtonInputs& in);

}  // namespace kvx::ui
