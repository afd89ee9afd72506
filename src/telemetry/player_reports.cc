/*
 * One player action becomes a fixed set of telemetry calls here. Each public Report function picks
 * the codes and words, then passes them to the small helpers, which skip calls that are not bound.
 * CallsOf supplies the bindings to a real Telemetry object; the functions themselves keep no
 * state, so the same action gives the same calls each time.
 */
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

// kUpdate leaves the switch for the final return, which also answers a value outside the
// enumeration, so there is always a complete row.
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

// Each call is made only when bound.
void Detail(const ReportCalls& calls, const std::string& step, const std::string& figure) {
  // The one figure fills speed, size and time alike: "0" for the opened window, empty for the
  // buttons.
  if (calls.launcherDetail) calls.launcherDetail(step, figure, figure, figure);
}
void Event(const ReportCalls& calls, const std::string& event, const std::string& figure) {
  if (calls.clickEvent) calls.clickEvent(event, figure, figure, figure);
}
void UiClick(const ReportCalls& calls, const std::string& type, const std::string& action) {
  if (calls.uiClick) calls.uiClick(type, action);
}
void Step(const ReportCalls& calls, const std::string& step) {
  if (calls.launcherStep) calls.launcherStep(step);
}

}  // namespace

ReportCalls CallsOf(Telemetry& telemetry) {
  Telemetry* target = &telemetry;
  ReportCalls calls;
  calls.launcherDetail = [target](const std::string& step, const std::string& speed,
                                  const std::string& size, const std::string& time) {
    target->ReportLauncherDetail(step, speed, size, time);
  };
  calls.clickEvent = [target](const std::string& event, const std::string& a, const std::string& b,
                              const std::string& c) { target->ReportClickEvent(event, a, b, c); };
  calls.uiClick = [target](const std::string& uiType, const std::string& action) {
    target->ReportUiClick(uiType, action);
  };
  calls.launcherStep = [target](const std::string& step) {
    // Only the step carries text; the four strings before it stay empty.
    target->ReportLauncher("", "", "", "", step, false);
  };
  return calls;
}

// kPlay, for example, makes four calls in this order: detail "18", event "click_launch_play_game",
// UI click "click_button" with "play", and launcher step "play".
void ReportGameButton(const ReportCalls& calls, GameButtonAction action) {
  const ButtonReports reports = ReportsOf(action);
  Detail(calls, reports.step, "");
  Event(calls, reports.event, "");
  UiClick(calls, "click_button", reports.word);
  Step(calls, reports.word);
}

void ReportWindowOpened(const ReportCalls& calls) {
  Detail(calls, "13", "0");
  Event(calls, "click_launch_start_open", "0");
}

// Step and event equal those of the game button's kUpdate. What sets the two apart is that no UI
// click or launcher step follows here, so adding either would blur them.
void ReportSettingsGameUpdate(const ReportCalls& calls) {
  Detail(calls, "20", "");
  Event(calls, "click_launch_update_game", "");
}

void ReportSettingsLauncherUpdate(const ReportCalls& calls) {
  Detail(calls, "21", "");
  Event(calls, "click_launch_update_launcher", "");
}

void ReportSettingsButton(const ReportCalls& calls, const std::string& action) {
  UiClick(calls, "setting_button", action);
}

void ReportCommunityLink(const ReportCalls& calls, const std::string& linkKey) {
  const bool forum = base::StartsWith(linkKey, kForumPrefix);
  // "Forum_News" is reported as "News" and a bare "Forum_" as an empty action, while "FAQ" passes
  // unchanged.
  UiClick(calls, "community", forum ? linkKey.substr(kForumPrefix.size()) : linkKey);
}

void ReportPreDownloadStarted(const ReportCalls& calls) { Step(calls, "pre_install"); }

}  // namespace kvx::telemetry
