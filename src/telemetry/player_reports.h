// The reports of what the player does in the windows, one call per action,
// so a window raises exactly the set of reports its action stands for.
#pragma once

#include <functional>
#include <string>

#include "telemetry/telemetry.h"

namespace kvx::telemetry {

// The four report calls an action is made of. The launcher binds them to
// its Telemetry (CallsOf); a window's tests record them. Each may stay
// empty, and then that report is not made.
struct ReportCalls {
  // Step code, then speed, size and time.
  std::function<void(const std::string& step, const std::string& speed, const std::string& size,
                     const std::string& time)>
      launcherDetail;
  // Event name and its three values.
  std::function<void(const std::string& event, const std::string& a, const std::string& b,
                     const std::string& c)>
      clickEvent;
  std::function<void(const std::string& uiType, const std::string& action)> uiClick;
  // A queued launcher report naming the step.
  std::function<void(const std::string& step)> launcherStep;
};

// The calls bound to `telemetry` (which must outlive them).
ReportCalls CallsOf(Telemetry& telemetry);

// The game button (by the text it shows) and the automatic runs that stand
// for it: a download step, a click event, a UI click ("click_button") and a
// queued launcher report, the values of the first two left empty.
enum class GameButtonAction {
  kInstall,   // "STRING_GET_GAME", or an install folder confirmed
  kPlay,      // "STRING_START_GAME"
  kContinue,  // "STRING_DOWNLOAD_CONTINUE", or the automatic continuation
  kUpdate,    // "STRING_UPDATE_GAME", or the automatic update
};
void ReportGameButton(const ReportCalls& calls, GameButtonAction action);

// The main window opened: step "13" and its click event, every value "0".
void ReportWindowOpened(const ReportCalls& calls);

// The update buttons of the settings window: step and click event only.
void ReportSettingsGameUpdate(const ReportCalls& calls);
void ReportSettingsLauncherUpdate(const ReportCalls& calls);

// The settings window's folder button ("game_path") and repair button
// ("click_repair").
void ReportSettingsButton(const ReportCalls& calls, const std::string& action);

// A community link of the main window, by its link key: "Forum_<name>"
// reports <name>, any other key (e.g. "FAQ") itself.
void ReportCommunityLink(const ReportCalls& calls, const std::string& linkKey);

// A pre-download started from its panel.
void ReportPreDownloadStarted(const ReportCalls& calls);

}  // namespace kvx::telemetry
