// The launcher's telemetry over a real context and engine: the values a
// report takes from them, and the context's and the engine's report hooks
// reaching the collector (settings change, game start, download events),
// or, with "Telemetry": false, nothing reaching it.
#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/launcher_context.h"
#include "context/machine_id.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "telemetry/report_sender_instance.h"
#include "telemetry/telemetry_instance.h"
#include "telemetry/telemetry_test_support.h"
#include "versionmap/version_map.h"

namespace kvx::telemetry {
namespace {

using namespace std::chrono_literals;

// Connects real context and engine objects to the harness's sender. Settings changes, game starts
// and engine events then travel through their hooks to the telemetry object, wait on the worker
// loop, and reach the collector through the sender.
class TelemetryValuesTest : public test::TelemetryHarness {
 protected:
  // Starts the context in a launcher folder whose "setting.json" holds
  // `settings`, with the telemetry connected to it and to the engine.
  void StartContext(const Json::Value& settings = Json::Value(Json::objectValue)) {
    base::CreateFolderTree(h_.Path("launcher/save"));
    // The folder must exist before the file is written, and the file must be in place before
    // ContextStartup, or the settings passed in would have no effect on the started context.
    base::WriteJsonFile(h_.Path("launcher/save/setting.json"), settings);
    context_.SetBaseFolder(h_.Path("launcher"));
    context_.ContextStartup();
    // The telemetry is created once the context is up, and is then connected to the hooks. Nothing
    // is reported through them before ConnectTelemetry.
    telemetry_ = std::make_unique<Telemetry>(sender_, ValuesFromContext(context_, *h_.engine));
    ConnectTelemetry(*telemetry_, context_, *h_.engine);
  }

  context::LauncherContext context_;
  // Declared after the context its values are read from, so it is destroyed first.
  std::unique_ptr<Telemetry> telemetry_;
};

TEST_F(TelemetryValuesTest, ValuesComeFromTheContextThePlatformAndTheEngine) {
  // Set before the context starts; the country expected below, "VN", is the territory part of this
  // locale.
  test::ScopedEnv all("LC_ALL", std::string("vi_VN.UTF-8"));
  StartContext();
  context_.gid = "gid-7";
  context_.server.installPackageType = "lite";
  context_.settings.gamePath = h_.Path("game");
  context_.settings.downloadSpeed = 777;
  context_.versions.SetInstalledGame("1_0_1");
  context_.versions.lastRemote = "1_0_1";
  context_.preDownload.SetVersion("1_0_2");
  // Puts the speed extremes back to their starting values, the lowest at 100000000000 and the
  // highest at 0, which are checked further down.
  h_.engine->ResetStatistics();
  const ReportValueSource values = ValuesFromContext(context_, *h_.engine);

  const CommonValues common = values.common();
  EXPECT_EQ(common.machineGuid, platform::MachineGuid());
  EXPECT_EQ(common.pcId, context::PcId());
  EXPECT_EQ(common.installPackageType, "lite");
  EXPECT_EQ(common.gid, "gid-7");
  EXPECT_EQ(common.language, context_.settings.languageCode);
  EXPECT_EQ(common.eventDate.size(), 10u) << common.eventDate;
  // Searching backwards from position 0 is a prefix test: the time must begin with the
  // ten-character date and a space.
  EXPECT_EQ(common.eventTime.rfind(common.eventDate + " ", 0), 0u) << common.eventTime;
  EXPECT_EQ(common.osVersion, platform::OsVersion());
  EXPECT_EQ(common.cpuName, platform::CpuName());
  EXPECT_EQ(common.ipAddress, context_.GetLocalIp());

  RunValues run = values.run();
  EXPECT_EQ(run.gameVersion, "1_0_1");
  EXPECT_EQ(run.remoteGameVersion, "1_0_1");
  EXPECT_EQ(run.lastRemoteVersion, "1_0_1");
  EXPECT_EQ(run.country, "VN");
  EXPECT_EQ(run.installGamePath, h_.Path("game"));
  EXPECT_EQ(run.installLauncherPath, context_.LauncherFolder());
  EXPECT_GT(run.leftCapacityBytes, 0.0) << "the game folder need not exist yet";
  EXPECT_EQ(run.downloadSpeedSetting, 777);
  EXPECT_EQ(run.systemName, platform::OsProductName());
  EXPECT_EQ(run.systemLanguage, context_.skinKit.startLanguage);
  EXPECT_FALSE(run.systemLanguage.empty());
  EXPECT_EQ(run.preDownloadVersion, "1_0_2");
  // Version 1_0_2 is offered for pre-download while 1_0_1 is both the installed and the last
  // remote version, so no ordinary update stands in the way and the result is 1.
  EXPECT_EQ(run.preDownloadAdmissible, 1);
  EXPECT_FALSE(run.gameRunning);
  EXPECT_EQ(run.speed.lowestSpeed, 100000000000.0);
  EXPECT_EQ(run.speed.highestSpeed, 0.0);

  platform::InstanceLock game;
  // Holding the lock named for the game makes this process look like a running game, so the flag
  // can be tested without starting one.
  ASSERT_EQ(game.Acquire(context::kGameInstanceLockName),
            platform::InstanceLock::Result::kAcquired);
  EXPECT_TRUE(values.run().gameRunning);
  game.Release();
  context_.versions.remoteGame = "1_0_3";  // an update waits: no pre-download
  // The same source is asked again. It reads the context at the call, so it now sees the released
  // lock and the newer remote version, and pre-download is no longer admissible.
  run = values.run();
  EXPECT_FALSE(run.gameRunning);
  EXPECT_EQ(run.preDownloadAdmissible,
            versionmap::CompareReleaseVersions("1_0_2", "1_0_1", "1_0_3"));
  EXPECT_NE(run.preDownloadAdmissible, 1);
}

// The start language is fixed when the context starts. A later switch changes the settings'
// language code but not the system language in the reports.
TEST_F(TelemetryValuesTest, TheKitsStartLanguageStaysWhenThePlayerSwitches) {
  StartContext();
  const std::string started = context_.skinKit.startLanguage;
  context::LocalSettings changed = context_.settings;
  // Picks a type that surely differs from the current one: 3 becomes 4, and any other value
  // becomes 3.
  changed.languageType = changed.languageType == 3 ? 4 : 3;
  context_.ApplySettings(changed);
  EXPECT_NE(context_.settings.languageCode, started);
  EXPECT_EQ(ValuesFromContext(context_, *h_.engine).run().systemLanguage, started);
}

TEST_F(TelemetryValuesTest, OneSettingChangedReportsOnlyThatWord) {
  StartContext();
  // Works on a copy, because ApplySettings finds the changes by comparing the new settings with
  // those the context holds.
  context::LocalSettings changed = context_.settings;
  changed.closeToHide = !changed.closeToHide;
  context_.ApplySettings(changed);
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount(), 1u) << "the settings report is queued";
  ASSERT_TRUE(SendQueuedReports());
  const auto reports = Collected();
  ASSERT_EQ(reports.size(), 1u);
  const test::CollectedReport& report = reports[0];
  EXPECT_EQ(report.logType(), "qvrolepcstartersetting");
  // The switch is sent as "1" for on and "2" for off, so a missing field can mean that the setting
  // did not change.
  EXPECT_EQ(report.Field("close_set"), changed.closeToHide ? "1" : "2");
  EXPECT_FALSE(report.Has("if_autostart"));
  // Unlike the autostart word, the two speed limits are present even when unchanged, with the
  // value "0".
  EXPECT_EQ(report.Field("install_speed_limit"), "0");
  EXPECT_EQ(report.Field("pre_install_speed_limit"), "0");
  EXPECT_EQ(report.Field("language"), context_.settings.languageCode);
  EXPECT_EQ(report.Field("pc_id"), context::PcId());

  // Nothing changed: no report.
  context_.ApplySettings(changed);
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount(), 0u);
}

TEST_F(TelemetryValuesTest, GameStartIsAQueuedPreInstallReport) {
  StartContext();
  context_.versions.SetInstalledGame("1_0_1");
  context_.preDownload.SetVersion("1_0_2");
  // The hook is called directly in place of a real game start. Its second argument arrives as the
  // step, while print_info stays empty.
  context_.hooks.reportGameStart("rungame", "pre_install");
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount(), 1u);
  ASSERT_TRUE(SendQueuedReports());
  const auto launcher = test::OfLogType(Collected(), "qvrolepclauncher");
  ASSERT_EQ(launcher.size(), 1u);
  EXPECT_EQ(launcher[0].Field("step"), "pre_install");
  EXPECT_EQ(launcher[0].Field("print_info"), "");
  EXPECT_EQ(launcher[0].Field("if_install_play"), "1");
  EXPECT_EQ(launcher[0].Field("game_version"), "1_0_1");
  EXPECT_EQ(launcher[0].Field("install_launcher_path"), context_.LauncherFolder());
}

// One engine event yields two reports, a launcher detail and a click event, and both skip the
// queue. With false as the last argument the detail carries no speed fields and the click event
// has no event_value1.
TEST_F(TelemetryValuesTest, EngineEventsSendTheDetailReportAndTheClickEventAtOnce) {
  StartContext();
  h_.engine->ReportDownloadEvent("23", "apply_update_game_success", false);
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount(), 0u);
  EXPECT_EQ(sender_.OutgoingReportCount(), 2u);
  ASSERT_TRUE(SendQueuedReports());
  const auto reports = Collected();
  // The two reports go to different endpoints and may arrive in either order, so they are picked
  // out by step and event name rather than by position.
  const auto detail = test::DetailSteps(reports, "23");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_FALSE(detail[0].Has("speed"));
  EXPECT_FALSE(detail[0].Has("lowest_speed"));
  const auto click = test::ClickEvents(reports, "apply_update_game_success");
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].query.count("event_value1"), 0u);
  EXPECT_EQ(click[0].host, "callback");
}

// The switch is read from the settings file at startup. All three sources are then triggered: a
// changed setting, a game start and a download event.
TEST_F(TelemetryValuesTest, SwitchedOffInTheSettingsFileNothingLeaves) {
  Json::Value settings(Json::objectValue);
  settings["Telemetry"] = false;
  StartContext(settings);
  context::LocalSettings changed = context_.settings;
  changed.closeToHide = !changed.closeToHide;
  context_.ApplySettings(changed);
  context_.hooks.reportGameStart("rungame", "pre_install");
  h_.engine->ReportDownloadEvent("23", "apply_update_game_success", false);
  // Checked before the worker runs, since running it would empty the loop and hide a task that
  // should not have been posted.
  EXPECT_EQ(worker_.PendingTaskCount(), 0u);
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount() + sender_.OutgoingReportCount(), 0u);
  sender_.SendNextQueuedReport();
  h_.PumpFor(100ms);
  EXPECT_EQ(collector_.RequestCount(), 0);
}

// The harness's sender has fixed endpoints, so this test builds a second sender that takes them
// from the context. Both URLs lead to the same collector and are told apart by host name.
TEST_F(TelemetryValuesTest, CallbackUrlOfTheSettingsFileReceivesTheClickEvents) {
  Json::Value settings(Json::objectValue);
  settings["TrackURL"] = collector_.BaseUrl("own-track") + "t?token=abc";
  settings["CallbackURL"] = collector_.BaseUrl("own-callback") + "v1/adjust";
  StartContext(settings);
  ReportSender own(*h_.engine, [this] { return EndpointsFromContext(context_); });
  Telemetry ownTelemetry(own, ValuesFromContext(context_, *h_.engine));
  ownTelemetry.ReportClickEvent("click_launch_start_open", "0", "0", "0");
  ownTelemetry.ReportLauncherDetail("13", "0", "0", "0");
  RunWorker();
  // Both reports are sent at once, so there is no queue to drain. The wait must watch this
  // sender's count, because the harness's own sender has nothing outgoing.
  ASSERT_TRUE(h_.PumpUntil([&] { return own.OutgoingReportCount() == 0; }));
  const auto reports = Collected();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.host, report.method == "GET" ? "own-callback" : "own-track");
  }
}

}  // namespace
}  // namespace kvx::telemetry
