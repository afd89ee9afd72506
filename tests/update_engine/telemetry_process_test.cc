// `launcherctl update --launch` as a real process against the in-process
// servers: the reports of its install reach the collector before it exits,
// the game start's queued report included; with "Telemetry": false none do.
#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/process_runner.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "telemetry/collected_reports.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using namespace std::chrono_literals;

class TelemetryProcessTest : public UpdateEngineTest {
 protected:
  void SetUp() override {
    std::string marker;
    ASSERT_TRUE(base::ReadWholeFile(base::JoinPath(BinaryFolder(), "kvx_test_marker"), &marker));
    PublishGame("1_0_1", {{"KORV", marker}, {"data/level.bin", MakeContent(400000, 3)}});
    ServeGate();
  }

  ProcessOutcome RunUpdate() {
    return RunToExit(
        base::JoinPath(BinaryFolder(), "launcherctl"),
        {"update", "--root", LauncherFolder(), "--install-dir", GameFolder(), "--launch"},
        env_.path(), 120s, env_.Join("launcherctl.out"));
  }

  std::string Output() const {
    std::string text;
    base::ReadWholeFile(env_.Join("launcherctl.out"), &text);
    return text;
  }
};

TEST_F(TelemetryProcessTest, HeadlessInstallSendsTheReportsOfItsEventsBeforeItExits) {
  // Slow enough that the engine measures a speed: the statistics reports go.
  server_.SetSlowRate(150 * 1024, true);
  const ProcessOutcome outcome = RunUpdate();
  ASSERT_TRUE(outcome.exited) << Output();
  ASSERT_EQ(outcome.exitCode, 0) << Output();
  EXPECT_TRUE(WaitUntil([&] { return env_.Exists("game/marker.txt"); }, 10s));

  const std::vector<CollectedReport> reports = DecodeReports(collector_.Requests());
  ASSERT_EQ(DetailSteps(reports, "17").size(), 1u);
  EXPECT_TRUE(DetailSteps(reports, "17")[0].Has("speed"));
  EXPECT_EQ(ClickEvents(reports, "download_game_finish").size(), 1u);
  ASSERT_EQ(DetailSteps(reports, "23").size(), 1u);
  EXPECT_EQ(DetailSteps(reports, "23")[0].Field("game_version"), "1_0_1");
  EXPECT_EQ(ClickEvents(reports, "apply_update_game_success").size(), 1u);
  std::vector<std::string> launcher;
  for (const CollectedReport& report : OfLogType(reports, "qvrolepclauncher")) {
    launcher.push_back(report.Field("action_type") + "/" + report.Field("step"));
  }
  // The download's done report, and the game start, queued until the exit.
  EXPECT_EQ(launcher, (std::vector<std::string>{"done/", "/pre_install"}));
  EXPECT_EQ(OfLogType(reports, "qvrolepclauncher").back().Field("install_game_path"), GameFolder());
}

TEST_F(TelemetryProcessTest, SwitchedOffTheProcessSendsNothing) {
  Json::Value settings;
  ASSERT_TRUE(base::ReadJsonFile(env_.Join("launcher/save/setting.json"), &settings));
  settings["Telemetry"] = false;
  ASSERT_TRUE(base::WriteJsonFile(env_.Join("launcher/save/setting.json"), settings));
  server_.SetSlowRate(150 * 1024, true);
  const ProcessOutcome outcome = RunUpdate();
  ASSERT_TRUE(outcome.exited) << Output();
  ASSERT_EQ(outcome.exitCode, 0) << Output();
  EXPECT_TRUE(InstalledMatches({{"data/level.bin", MakeContent(400000, 3)}}));
  EXPECT_EQ(collector_.RequestCount(), 0);
}

}  // namespace
}  // namespace kvx::test
