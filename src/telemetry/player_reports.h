// The reports of what the player does in the windows, one call per action,
// so a window raises exactly the set of reports its action stands for.
#pragma once

#include <string>

#include "telemetry/telemetry.h"

namespace kvx::telemetry {

// The game button (by the text it shows) and the automatic runs that stand
// for it: a download step, a click event, a UI click ("click_button") and a
// queued launcher report, the values of the first two left empty.
enum class GameButtonAction {
  kInstall,   // "STRING_GET_GAME", or an install folder confirmed
  kPlay,      // "STRING_START_GAME"
  kContinue,  // "STRING_DOWNLOAD_CONTINUE", or the automatic continuation
  kUpdate,    // "STRING_UPDATE_GAME", or the automatic update
};
void ReportGameButton(Telemetry& telemetry, GameButtonAction action);

// The main window opened: step "13" and its click event, every value "0".
void ReportWindowOpened(Telemetry& telemetry);

// The update buttons of the settings window: step and click event only.
void ReportSettingsGameUpdate(Telemetry& telemetry);
void ReportSettingsLauncherUpdate(Telemetry& telemetry);

// The settings window's folder button ("game_path") and repair button
// ("click_repair").
void ReportSettingsButton(Telemetry& telemetry, const std::string& action);

// A community link of the main window, by its link key: "Forum_<name>"
// reports <name>, any other key (e.g. "FAQ") itself.
void ReportCommunityLink(Telemetry& telemetry, const std::string& linkKey);

// A pre-download started from its panel.
void ReportPreDownloadStarted(Telemetry& telemetry);

}  // namespace kvx::telemetry
