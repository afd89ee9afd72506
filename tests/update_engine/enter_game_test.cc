// The idle state: starting the game with the hand-over files, the checks
// that block a start, and the periodic work measured through the clock.
#include <gtest/gtest.h>
#include <json/value.h>
#include <stdlib.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"
#include "context/window_messages.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "update/enter_game_state.h"
#include "update/state_machine.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

// KVX_TEST_BIN_DIR wins whenever it is set, even to an empty value; otherwise the folder of the
// running test executable is used.
std::string BinaryFolder() {
  if (const char* folder = getenv("KVX_TEST_BIN_DIR")) return folder;
  return base::ParentFolder(platform::ExecutablePath());
}

class EnterGameTest : public UpdateEngineTest {
 protected:
  // A release whose game executable records how it was started.
  BuildFiles MarkerBuild() {
    std::string marker;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed read the test is marked failed but still runs on.
    EXPECT_TRUE(base::ReadWholeFile(base::JoinPath(BinaryFolder(), "kvx_test_marker"), &marker));
    return {{"KORV", marker}, {"data/a.txt", "a"}};
  }

  // Enters the idle state anew (as a finished run does).
  void EnterIdle(LauncherProcess& launcher) {
    // Two steps, so that the new state is constructed only after the change to no state has
    // returned.
    update::ChangeState(*launcher.services, nullptr);
    update::ChangeState(*launcher.services,
                        std::make_unique<update::EnterGameState>(*launcher.services));
  }
};

TEST_F(EnterGameTest, StartsTheGameWithTheMapDigestAndHandsOverItsFiles) {
  PublishGame("10080_0_1", MarkerBuild());
  tools::GateAnswerOptions gate;
  Json::Value handOver(Json::objectValue);
  handOver["server"] = "s1";
  gate.transToGame = handOver;
  ServeGate(gate);
  // Written before the process starts; the game start must later move it to the game's save
  // folder, not copy it.
  env_.Write("launcher/save/gid.txt", "gid-123");
  LauncherProcess& launcher = StartProcess();
  ASSERT_TRUE(launcher.context.installLog.firstInstall);

  ASSERT_EQ(launcher.RunGame(true), StateKind::kEnterGame);

  // The game is started as a separate program, so its marker appears some time after the idle
  // state is reached; the launcher keeps ticking until then.
  ASSERT_TRUE(launcher.TickUntil([&] { return env_.Exists("game/marker.txt"); }));
  std::string digest;
  int64_t size = 0;
  // The expected digest is taken from the installed map on disk, so the test holds for whatever
  // map PublishGame produced.
  ASSERT_TRUE(patch::ComputeFileMd5(env_.Join("game/version_map.txt"), &digest, &size));
  std::vector<std::string> lines;
  base::Split(env_.Read("game/marker.txt"), '\n', &lines);
  // The vectors are compared whole, so the order and the number of the recorded lines matter too.
  const std::vector<std::string> expected = {
      GameFolder(), env_.Join("game/KORV"), digest, "win", "0|1", ""};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(env_.Read("game/save/gid.txt"), "gid-123");
  EXPECT_FALSE(env_.Exists("launcher/save/gid.txt"));
  Json::Value received;
  ASSERT_TRUE(base::ReadJsonFile(env_.Join("game/save/TransToGame"), &received));
  // Compared as parsed values, so the formatting of the written file does not matter.
  EXPECT_EQ(received, handOver);
  EXPECT_FALSE(env_.Exists("launcher/save/TransToGame"));
  EXPECT_EQ(ui_->EventsOf<context::HideWindowRequested>().size(), 1u);
  EXPECT_FALSE(launcher.context.installLog.firstInstall);
  // The cleared flag must also reach the disk, or the next start would count as a first install
  // again. The search includes the spaces around the colon, so it depends on how the log is
  // formatted.
  EXPECT_NE(env_.Read("launcher/save/Log.json").find("\"firstInstall\" : false"),
            std::string::npos);
  EXPECT_TRUE(launcher.context.flow.launchAfter());
}

TEST_F(EnterGameTest, RunningGameBlocksASecondStart) {
  PublishGame("1_0_1", MarkerBuild());
  ServeGate();
  // The test holds the lock itself until it ends, which looks to the launcher like a running game.
  platform::InstanceLock running;
  ASSERT_EQ(running.Acquire(update::kGameInstanceLockName),
            platform::InstanceLock::Result::kAcquired);
  LauncherProcess& launcher = StartProcess();
  // The run itself still succeeds and comes to rest; only the start of the game is refused.
  ASSERT_EQ(launcher.RunGame(true), StateKind::kEnterGame);
  EXPECT_EQ(ui_->BoxContents(), std::vector<std::string>{"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"});
  EXPECT_TRUE(ui_->EventsOf<context::HideWindowRequested>().empty());
  EXPECT_FALSE(env_.Exists("game/marker.txt"));
}

TEST_F(EnterGameTest, MissingInstalledMapBlocksTheStart) {
  PublishGame("1_0_1", MarkerBuild());
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  // Installs without starting the game, so a marker file found at the end could only come from the
  // blocked start.
  ASSERT_EQ(launcher.RunGame(false), StateKind::kEnterGame);
  base::RemoveFile(env_.Join("game/version_map.txt"));
  // The run above did not ask for a start, so it is asked for here, before the idle state is
  // entered again.
  launcher.context.flow.SetLaunchAfter(true);
  EnterIdle(launcher);
  // No tick runs in between, so the check and its error box must happen on entering the state.
  EXPECT_EQ(ui_->BoxContents(), std::vector<std::string>{"STRING_ERROR_CHECK_GAME_FAILED"});
  EXPECT_FALSE(env_.Exists("game/marker.txt"));
}

TEST_F(EnterGameTest, ChecksTheLauncherAgainAfterTheUpdateInterval) {
  ServeGate();
  PublishGame("1_0_1", {{"KORV", "game"}});
  LauncherProcess& launcher = StartProcess();
  launcher.context.server.updateInterval = 5;
  ASSERT_EQ(launcher.RunGame(true), StateKind::kEnterGame);
  // Resting, the launcher first polls for a pre-download, at once; the
  // launcher check follows one interval later.
  ASSERT_TRUE(launcher.TickUntilFirstPollEnded());
  // The runs so far have already asked the gate, so later counts are compared with this one.
  const int gateAsked = server_.RequestCount("gate");

  // Five minutes are 300000 ms. This stops at 298000, two seconds short, and the next advance
  // reaches 301000, one second past the due time.
  clock_->Advance(5 * 60000 - 2000);
  for (int i = 0; i < 5; ++i) launcher.Tick();
  EXPECT_EQ(server_.RequestCount("gate"), gateAsked);
  EXPECT_EQ(launcher.CurrentKind(), StateKind::kEnterGame);

  clock_->Advance(3000);
  launcher.Tick();  // the check is due: a launcher run is posted
  // RunGame(true) had asked for a launch. The periodic check must drop that wish, or coming back
  // to rest would start the game unasked.
  EXPECT_FALSE(launcher.context.flow.launchAfter());
  // The posted change takes effect on this tick, which sends exactly one new gate request.
  launcher.Tick();
  EXPECT_EQ(server_.RequestCount("gate"), gateAsked + 1);
  EXPECT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
}

TEST_F(EnterGameTest, RefreshesRemoteContentEveryRefreshInterval) {
  ServeGate();
  PublishGame("1_0_1", {{"KORV", "game"}});
  LauncherProcess& launcher = StartProcess();
  // 99 is the largest setting that IntervalTest below shows taken as minutes; 100 would fall back
  // to the default.
  launcher.context.server.refreshInterval = 99;
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  // Lets events that belong to entering the idle state arrive before the baseline is counted.
  for (int i = 0; i < 3; ++i) launcher.Tick();
  const size_t before = ui_->EventsOf<context::RemoteContentChanged>().size();
  clock_->Advance(99 * 60000);
  for (int i = 0; i < 3; ++i) launcher.Tick();
  // Exactly one more although three ticks followed, so a refresh must restart its interval instead
  // of firing on every tick.
  EXPECT_EQ(ui_->EventsOf<context::RemoteContentChanged>().size(), before + 1);
}

// One setting in minutes and the three intervals expected from it, in milliseconds.
struct IntervalCase {
  int32_t minutes;
  uint32_t refresh;
  uint32_t launcherCheck;
  uint32_t poll;
};

TEST(IntervalTest, SettingsInRangeAreMinutesOtherwiseTheDefaults) {
  // Settings from 1 to 99 count as minutes: 5 gives 5 * 60000 = 300000, and the poll adds one
  // minute, giving 360000. The rows 0, 100 and -1 lie outside that range and get fixed defaults of
  // 8 hours, 12 hours and 31 minutes.
  const IntervalCase cases[] = {
      {0, 28800000u, 43200000u, 1860000u},  {100, 28800000u, 43200000u, 1860000u},
      {-1, 28800000u, 43200000u, 1860000u}, {5, 300000u, 300000u, 360000u},
      {99, 5940000u, 5940000u, 6000000u},   {1, 60000u, 60000u, 120000u},
  };
  for (const IntervalCase& c : cases) {
    // The streamed minutes name the failing row, as all rows share these lines.
    EXPECT_EQ(update::RefreshIntervalMs(c.minutes), c.refresh) << c.minutes;
    EXPECT_EQ(update::LauncherCheckIntervalMs(c.minutes), c.launcherCheck) << c.minutes;
    EXPECT_EQ(update::PreDownloadPollIntervalMs(c.minutes), c.poll) << c.minutes;
  }
}

}  // namespace
}  // namespace kvx::test
