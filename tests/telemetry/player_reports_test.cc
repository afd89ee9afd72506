// The reports of the player's actions: each action raises exactly its set
// of reports, with the step, event, UI click and launcher step of its row.
#include "telemetry/player_reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "telemetry/telemetry_test_support.h"

namespace kvx::telemetry {
namespace {

// Reduces the reports an action causes to a multiset of short words, so a case can state its
// expected reports in one line. The collector and the sender come from the harness.
class PlayerReportsTest : public test::TelemetryHarness {
 protected:
  // What one action sent, as short words: "detail:14", "event:...",
  // "ui:click_button/install", "launcher:install".
  std::multiset<std::string> ReportsOf(const std::function<void(Telemetry&)>& action) {
    // The cases of a test share one fixture, so the collector is reset before the action;
    // otherwise reports of the case before would be counted again.
    collector_.ResetCounters();
    action(telemetry_);
    RunWorker();
    EXPECT_TRUE(SendQueuedReports());
    // A multiset ignores the order of arrival but keeps duplicates, so an action that sends the
    // same report twice fails its case.
    std::multiset<std::string> words;
    for (const test::CollectedReport& report : Collected()) {
      if (report.method == "GET") {
        // A GET request without an event_name makes at() throw, which fails the test instead of
        // dropping the report.
        words.insert("event:" + report.query.at("event_name"));
      } else if (report.logType() == "qvrolepclauncherdetail") {
        words.insert("detail:" + report.Field("action_id"));
      } else if (report.logType() == "qvrolepcstarteruiclick") {
        words.insert("ui:" + report.Field("uitype") + "/" + report.Field("action"));
      } else if (report.logType() == "qvrolepclauncher") {
        // Joins two fields, so an empty action_type leaves the slash in front: "launcher:/install"
        // is the step "install" with no action type. Reports of other log types add no word and go
        // unnoticed here.
        words.insert("launcher:" + report.Field("action_type") + "/" + report.Field("step"));
      }
    }
    return words;
  }

  Telemetry telemetry_{sender_, ReportValueSource()};
};

// One row of the table: the name labels a failure, the action is run, and the reports are the
// complete set of words expected from it.
struct ActionCase {
  const char* name;
  std::function<void(Telemetry&)> action;
  std::multiset<std::string> reports;
};

TEST_F(PlayerReportsTest, EachActionRaisesItsReports) {
  // The rows also fix how arguments are turned into words: "Forum_youtube" is expected as
  // "youtube", without its prefix, and "FAQ" as "faq". The game update from the settings shares
  // its detail step and event with the update button but expects no UI click and no launcher
  // report.
  const std::vector<ActionCase> cases = {
      {"install",
       [](Telemetry& t) { ReportGameButton(CallsOf(t), GameButtonAction::kInstall); },
       {"detail:14", "event:click_launch_download_game", "ui:click_button/install",
        "launcher:/install"}},
      {"play",
       [](Telemetry& t) { ReportGameButton(CallsOf(t), GameButtonAction::kPlay); },
       {"detail:18", "event:click_launch_play_game", "ui:click_button/play", "launcher:/play"}},
      {"continue",
       [](Telemetry& t) { ReportGameButton(CallsOf(t), GameButtonAction::kContinue); },
       {"detail:16", "event:click_launch_continue_download_game", "ui:click_button/continue",
        "launcher:/continue"}},
      {"update",
       [](Telemetry& t) { ReportGameButton(CallsOf(t), GameButtonAction::kUpdate); },
       {"detail:20", "event:click_launch_update_game", "ui:click_button/update",
        "launcher:/update"}},
      {"window opened",
       [](Telemetry& t) { ReportWindowOpened(CallsOf(t)); },
       {"detail:13", "event:click_launch_start_open"}},
      {"settings: game update",
       [](Telemetry& t) { ReportSettingsGameUpdate(CallsOf(t)); },
       {"detail:20", "event:click_launch_update_game"}},
      {"settings: launcher update",
       [](Telemetry& t) { ReportSettingsLauncherUpdate(CallsOf(t)); },
       {"detail:21", "event:click_launch_update_launcher"}},
      {"settings: repair",
       [](Telemetry& t) { ReportSettingsButton(CallsOf(t), "click_repair"); },
       {"ui:setting_button/click_repair"}},
      {"forum link",
       [](Telemetry& t) { ReportCommunityLink(CallsOf(t), "Forum_youtube"); },
       {"ui:community/youtube"}},
      {"faq link",
       [](Telemetry& t) { ReportCommunityLink(CallsOf(t), "FAQ"); },
       {"ui:community/faq"}},
      {"pre-download",
       [](Telemetry& t) { ReportPreDownloadStarted(CallsOf(t)); },
       {"launcher:/pre_install"}},
  };
  for (const ActionCase& c : cases) {
    EXPECT_EQ(ReportsOf(c.action), c.reports) << c.name;
  }
}

}  // namespace
}  // namespace kvx::telemetry
