// Reports of whole runs at the collector: the events of an install (pause,
// resume, download finished, update applied, game start), the exception of
// a failed run, queued reports leaving one per beat only in the idle
// launcher, and an install that completes while the collector never answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "platform/platform.h"
#include "telemetry/collected_reports.h"
#include "telemetry/player_reports.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using namespace std::chrono_literals;
using update::StateKind;

// The environment variable wins when it is set. Otherwise the helper programs are expected beside
// the running test executable.
std::string BinaryFolder() {
  if (const char* folder = getenv("KVX_TEST_BIN_DIR")) return folder;
  return base::ParentFolder(platform::ExecutablePath());
}

class TelemetryRunTest : public UpdateEngineTest {
 protected:
  // A release whose game executable only records that it ran.
  BuildFiles MarkerBuild() {
    std::string marker;
    // An EXPECT, because a fatal assertion cannot be used in a function that returns a value. If
    // the read fails, the build goes on with an empty executable and the test is marked as failed.
    EXPECT_TRUE(base::ReadWholeFile(base::JoinPath(BinaryFolder(), "kvx_test_marker"), &marker));
    return {{"KORV", marker}, {"data/a.txt", "a"}, {"data/level.bin", MakeContent(400000, 9)}};
  }

  // Decodes every request again on each call, so the result is a snapshot: reports that arrive
  // later need another call.
  std::vector<CollectedReport> Collected() const { return DecodeReports(collector_.Requests()); }

  // Ticks until the collector holds `count` reports of `logType`.
  bool TickUntilCollected(const std::string& logType, size_t count) {
    // Waiting has to tick the process, since queued reports leave only on its beats. False means
    // that the time limit passed first.
    return process_->TickUntil([&] { return OfLogType(Collected(), logType).size() >= count; });
  }

  // Index of the first report that `matches`, -1 when none.
  template <typename Matches>
  static int IndexOf(const std::vector<CollectedReport>& reports, Matches matches) {
    // The index follows the order of the collected list, so comparing two indexes compares the
    // order of two reports. The -1 for a missing report is smaller than any index and would pass a
    // less-than check, so a test has to assert separately that the report exists.
    for (size_t i = 0; i < reports.size(); ++i) {
      if (matches(reports[i])) return static_cast<int>(i);
    }
    return -1;
  }

  static int DetailIndex(const std::vector<CollectedReport>& reports, const std::string& step) {
    // The step of a detail report is in its action_id field; the launcher reports have a step
    // field of their own.
    return IndexOf(reports, [&](const CollectedReport& r) {
      return r.logType() == "qvrolepclauncherdetail" && r.Field("action_id") == step;
    });
  }
};

TEST_F(TelemetryRunTest, AnInstallWithAPauseReportsEachOfItsEvents) {
  const BuildFiles build = MarkerBuild();
  PublishGame("1_0_1", build);
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  // The launcher check has to come to rest before the run is started by hand. The rate is lowered
  // only afterwards, so just the run is slowed.
  launcher.RunLauncherCheck();
  // Slow enough that the engine measures a speed before and after the pause.
  server_.SetSlowRate(100 * 1024, true);
  // True asks for the game to be launched after the install, which is what produces the
  // /pre_install report expected at the end.
  update::StartRun(*launcher.services, true);
  // Both conditions are needed: the download has to be under way and a speed already measured,
  // because the pause report is expected to carry one.
  ASSERT_TRUE(launcher.TickUntil([&] {
    return launcher.CurrentKind() == StateKind::kDownloadFiles &&
           launcher.engine->statistics().currentSpeed() > 0;
  }));
  launcher.engine->TogglePause();
  // Twenty beats pass while paused. The counts of one below show that the pause is reported once
  // and not on every beat.
  for (int i = 0; i < 20; ++i) launcher.Tick();
  launcher.engine->TogglePause();
  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  ASSERT_TRUE(InstalledMatches(build));
  server_.SetSlowRate(256 * 1024, false);
  // The game start is a queued report: the idle launcher sends it.
  ASSERT_TRUE(TickUntilCollected("qvrolepclauncher", 3));
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.reportSender->OutgoingReportCount() == 0; }));

  // Taken only once nothing is outgoing, so the counts below cannot change any more.
  const std::vector<CollectedReport> reports = Collected();
  const auto paused = DetailSteps(reports, "15");
  // Fatal, since the lines below index the first element.
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_TRUE(paused[0].Has("speed"));
  EXPECT_TRUE(paused[0].Has("lowest_speed_location"));
  const auto pauseClick = ClickEvents(reports, "click_launch_pause_game");
  ASSERT_EQ(pauseClick.size(), 1u);
  // One pause is reported in two forms, and both must carry the same figures: event_value1 equals
  // speed and event_value3 equals download_time.
  EXPECT_EQ(pauseClick[0].query.at("event_value1"), paused[0].Field("speed"));
  EXPECT_EQ(pauseClick[0].query.at("event_value3"), paused[0].Field("download_time"));

  ASSERT_EQ(DetailSteps(reports, "16").size(), 1u);
  // Only the pause and the finished download carry speed figures; a resume does not.
  EXPECT_FALSE(DetailSteps(reports, "16")[0].Has("speed"));
  EXPECT_EQ(ClickEvents(reports, "click_launch_continue_download_game").size(), 1u);

  // A first install finishes its download with step 17, not 22.
  const auto finished = DetailSteps(reports, "17");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(DetailSteps(reports, "22").empty());
  EXPECT_TRUE(finished[0].Has("highest_speed"));
  EXPECT_EQ(finished[0].Field("download_game_version"), "1_0_1");
  EXPECT_EQ(ClickEvents(reports, "download_game_finish").size(), 1u);

  const auto applied = DetailSteps(reports, "23");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].Field("game_version"), "1_0_1");
  EXPECT_FALSE(applied[0].Has("speed"));
  EXPECT_EQ(ClickEvents(reports, "apply_update_game_success").size(), 1u);

  // Launcher reports: pause, done of the download, and the game start.
  std::vector<std::string> launcherReports;
  // Each report is reduced to action_type and step. A report fills only one of them, so a pause
  // gives "pause/" and the game start gives "/pre_install".
  for (const CollectedReport& report : OfLogType(reports, "qvrolepclauncher")) {
    launcherReports.push_back(report.Field("action_type") + "/" + report.Field("step"));
  }
  EXPECT_EQ(launcherReports, (std::vector<std::string>{"pause/", "done/", "/pre_install"}))
      << "the download's done report and the game start";
  // At least three of these reports were waited for above, so there is a last one. It is the game
  // start, which was queued while the others were sent directly.
  const auto started = OfLogType(reports, "qvrolepclauncher").back();
  EXPECT_EQ(started.Field("print_info"), "");
  EXPECT_EQ(started.Field("if_install_play"), "-1");
  EXPECT_EQ(started.Field("install_game_path"), GameFolder());

  // The counts asserted above guarantee that none of these indexes is -1, so the comparisons
  // really check the order pause, resume, finished, applied.
  EXPECT_LT(DetailIndex(reports, "15"), DetailIndex(reports, "16"));
  EXPECT_LT(DetailIndex(reports, "16"), DetailIndex(reports, "17"));
  EXPECT_LT(DetailIndex(reports, "17"), DetailIndex(reports, "23"));
  for (const CollectedReport& report : reports) {
    // Click events are GET requests to the callback host; all other reports go to the track host.
    EXPECT_EQ(report.host, report.method == "GET" ? "callback" : "track");
  }
}

TEST_F(TelemetryRunTest, AnUpdateOfAnInstalledGameFinishesWithStep22) {
  const BuildFiles first = SampleBuild(1);
  PublishGame("1_0_1", first);
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  // This flag decides between the two finish steps: 17 for a first install, 22 for an update. This
  // test sets it by hand between its two runs.
  launcher.context.installLog.firstInstall = false;  // as the first game start does
  BuildFiles second = first;
  // Only one file is added and the rest stays equal, so the new file makes up the download of the
  // second run.
  second["data/new.bin"] = MakeContent(400000, 5);
  PublishGame("1_0_2", second);
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.reportSender->OutgoingReportCount() == 0; }));
  // The counters are reset only after the first run's reports have drained. A late one would
  // otherwise be counted with the second run, and step 17 would then be found below.
  collector_.ResetCounters();

  server_.SetSlowRate(150 * 1024, true);
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  ASSERT_TRUE(InstalledMatches(second));
  // The run can come to rest before its last report arrives, so step 23 is waited for separately.
  ASSERT_TRUE(launcher.TickUntil([&] { return DetailSteps(Collected(), "23").size() == 1; }));

  const std::vector<CollectedReport> reports = Collected();
  const auto finished = DetailSteps(reports, "22");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].Has("speed"));
  // While the download finishes, the installed version is still the old one. Step 23 follows the
  // applied update, and its game_version is therefore already 1_0_2.
  EXPECT_EQ(finished[0].Field("game_version"), "1_0_1");
  EXPECT_EQ(finished[0].Field("download_game_version"), "1_0_2");
  EXPECT_TRUE(DetailSteps(reports, "17").empty());
  ASSERT_EQ(ClickEvents(reports, "update_game_finish").size(), 1u);
  EXPECT_EQ(ClickEvents(reports, "update_game_finish")[0].query.at("event_value2"),
            finished[0].Field("size"));
  EXPECT_EQ(DetailSteps(reports, "23")[0].Field("game_version"), "1_0_2");
}

TEST_F(TelemetryRunTest, AFailedRunReportsItsErrorAtOnce) {
  ServeGate();  // no release: the release map is missing
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kException);
  ASSERT_EQ(ui_->boxes().size(), 1u);
  ASSERT_TRUE(TickUntilCollected("qvrolepclauncher", 1));
  // Sent at once, though the failed run does not send queued reports.
  EXPECT_EQ(launcher.reportSender->QueuedReportCount(), 0u);
  // Further beats give a repeated or delayed report the chance to show up before the count of one
  // is checked.
  for (int i = 0; i < 20; ++i) launcher.Tick();
  const auto launcherReports = OfLogType(Collected(), "qvrolepclauncher");
  ASSERT_EQ(launcherReports.size(), 1u);
  EXPECT_EQ(launcherReports[0].Field("action_type"), "exception");
  // The report carries the same text that the player saw in the message box.
  EXPECT_EQ(launcherReports[0].Field("print_info"), ui_->boxes()[0].detail.literal);
  EXPECT_EQ(launcherReports[0].Field("step"), "");
}

TEST_F(TelemetryRunTest, QueuedReportsLeaveOnePerBeatOnlyInTheIdleLauncher) {
  PublishGame("1_0_1", SampleBuild(1));
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  launcher.RunLauncherCheck();
  server_.SetSlowRate(200 * 1024, true);
  // Without a launch no game start is queued, so the queue holds exactly the three reports added
  // below.
  update::StartRun(*launcher.services, false);
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.CurrentKind() == StateKind::kDownloadFiles; }));
  // Two log types are mixed on purpose: the order must hold across the whole queue and not only
  // within one type.
  launcher.telemetry->ReportUiClick("click_button", "first");
  launcher.telemetry->ReportSettings("", "1", 0, 0);
  launcher.telemetry->ReportUiClick("click_button", "third");
  for (int i = 0; i < 10; ++i) launcher.Tick();
  EXPECT_EQ(launcher.reportSender->QueuedReportCount(), 3u) << "nothing leaves during a run";
  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  // RunToRest returns as soon as the idle state is current, before any beat of that state could
  // send a report.
  EXPECT_EQ(launcher.reportSender->QueuedReportCount(), 3u);
  EXPECT_TRUE(OfLogType(Collected(), "qvrolepcstarteruiclick").empty());

  std::vector<size_t> queuedAfterBeat;
  // The limit of ten beats ends the loop even if the queue never empties; the comparison below
  // then fails with the recorded sizes.
  while (launcher.reportSender->QueuedReportCount() > 0 && queuedAfterBeat.size() < 10) {
    launcher.Tick();
    queuedAfterBeat.push_back(launcher.reportSender->QueuedReportCount());
  }
  EXPECT_EQ(queuedAfterBeat, (std::vector<size_t>{2, 1, 0}));
  // An empty queue only means that the reports were handed over. They have reached the collector
  // once the outgoing count is zero as well.
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.reportSender->OutgoingReportCount() == 0; }));
  std::vector<std::string> order;
  for (const CollectedReport& report : Collected()) {
    if (report.logType() == "qvrolepcstarteruiclick") order.push_back(report.Field("action"));
    if (report.logType() == "qvrolepcstartersetting") order.push_back("settings");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "settings", "third"}));
}

TEST_F(TelemetryRunTest, AnInstallCompletesWhileTheCollectorNeverAnswers) {
  // Both report paths are held far longer than the test runs, so no report is answered during the
  // install.
  collector_.SetResponseDelay("json_track", std::chrono::hours(1));
  collector_.SetResponseDelay("v1/adjust", std::chrono::hours(1));
  PublishGame("1_0_1", SampleBuild(1));
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  launcher.RunLauncherCheck();

  // As the window does: the run is started, then the click is reported.
  const auto start = std::chrono::steady_clock::now();
  update::StartRun(*launcher.services, false);
  telemetry::ReportGameButton(telemetry::CallsOf(*launcher.telemetry),
                              telemetry::GameButtonAction::kInstall);
  // The run goes on only after a report is known to be held. Otherwise the install might finish
  // before the collector was involved at all.
  ASSERT_TRUE(launcher.TickUntil([&] { return collector_.RequestCount("track") >= 1; }));
  const auto firstHeld = std::chrono::steady_clock::now();
  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  const auto rested = std::chrono::steady_clock::now();
  EXPECT_TRUE(InstalledMatches(SampleBuild(1)));

  // The collector holds the step-14 report it received before the download
  // began and has answered nothing: the whole install ran beside it, and
  // the reports raised since wait behind the one held.
  EXPECT_EQ(collector_.RequestCount("track"), 1);
  EXPECT_EQ(DetailSteps(Collected(), "14").size(), 1u);
  // The held report and those behind it still count as outgoing, so at least two are expected.
  EXPECT_GE(launcher.reportSender->OutgoingReportCount(), 2u);
  // Shows that files were really downloaded while the report was held.
  EXPECT_GT(server_.RequestCount("cdn"), 0);

  const auto ms = [](auto duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  };
  // The times are only recorded and printed; no limit is checked, as they depend on the machine.
  RecordProperty("install_ms", static_cast<int>(ms(rested - start)));
  RecordProperty("collector_unanswered_ms", static_cast<int>(ms(rested - firstHeld)));
  std::printf(
      "install with a silent collector: %lld ms; its first report unanswered for %lld ms "
      "when the install finished\n",
      static_cast<long long>(ms(rested - start)), static_cast<long long>(ms(rested - firstHeld)));
}

}  // namespace
}  // namespace kvx::test
