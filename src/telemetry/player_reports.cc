#include "telemetry/player_reports.h"

#include <string_view>

#include "base/string_util.h"

namespace kvx::telemetry {

namespace {

struct ButtonReports {
  const char* step;
  const char* event;
  const char* word;  // UI click action and launcher step word
};

ButtonReports ReportsOf(GameButtonAction action) {
  switch (action) {
    case GameButtonAction::kInstall:
      return {"14", "click_launch_download_game", "install"};
    case GameButtonAction::kPlay:
      return {"18", "click_launch_play_game", "play"};
    case GameButtonAction::kContinue:
      return {"16", "click_launch_continue_download_game", "continue"};
    case GameButtonAction::kUpdate:
      break;
  }
  return {"20", "click_launch_update_game", "update"};
}

constexpr std::string_view kForumPrefix = "Forum_";

}  // namespace

void ReportGameButton(Telemetry& telemetry, GameButtonAction action) {
  const ButtonReports reports = ReportsOf(action);
  telemetry.ReportLauncherDetail(reports.step, "", "", "");
  telemetry.ReportClickEvent(reports.event, "", "", "");
  telemetry.ReportUiClick("click_button", reports.word);
  telemetry.ReportLauncher("", "", "", "", reports.word, false);
}

void ReportWindowOpened(Telemetry& telemetry) {
  telemetry.ReportLauncherDetail("13", "0", "0", "0");
  telemetry.ReportClickEvent("click_launch_start_open", "0", "0", "0");
}

void ReportSettingsGameUpdate(Telemetry& telemetry) {
  telemetry.ReportLauncherDetail("20", "", "", "");
  telemetry.ReportClickEvent("click_launch_update_game", "", "", "");
}

void ReportSettingsLauncherUpdate(Telemetry& telemetry) {
  telemetry.ReportLauncherDetail("21", "", "", "");
  telemetry.ReportClickEvent("click_launch_update_launcher", "", "", "");
}

void ReportSettingsButton(Telemetry& telemetry, const std::string& action) {
  telemetry.ReportUiClick("setting_button", action);
}

void ReportCommunityLink(Telemetry& telemetry, const std::string& linkKey) {
  const bool forum = base::StartsWith(linkKey, kForumPrefix);
  telemetry.ReportUiClick("community", forum ? linkKey.substr(kForumPrefix.size()) : linkKey);
}

void ReportPreDownloadStarted(Telemetry& telemetry) {
  telemetry.ReportLauncher("", "", "", "", "pre_install", false);
}

}  // namespace kvx::telemetry
