// The player's whole path through the desktop launcher, offscreen, against
// nginx serving a release whose game is the demo game: from an empty folder
// the button offers the install, the install path is confirmed, the
// download's progress reaches the page, a pause and a continue switch the
// page and the button, the button then starts the game, which registers
// and gets its answers; an update published meanwhile is found by the
// periodic check and installed.
//
// The window is driven and watched through its automation aid
// (KVX_UI_AUTOMATION): commands as copy-data messages, its state as lines
// in a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "platform/platform.h"
#include "process_runner.h"
#include "served_launcher_test.h"
#include "support/temp_dir.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kLauncherWindow = "_KVX_LAUNCHER_VN";
constexpr milliseconds kStepLimit{60000};
// The periodic check runs once a minute at the shortest.
constexpr milliseconds kPeriodicLimit{150000};

class PlayerPathTest : public test::ServedLauncherTest {
 protected:
  void SetUp() override {
    ServedLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("KVX_UI_AUTOMATION", env_.Join("window.trace").c_str(), 1);
    setenv("KVX_DEMO_GAME_LOG", env_.Join("game.log").c_str(), 1);
    setenv("KVX_DEMO_GAME_EXIT_WHEN_ANSWERED", "1", 1);
  }

  void TearDown() override {
    ServedLauncherTest::TearDown();
    for (const char* name :
         {"KVX_UI_AUTOMATION", "KVX_DEMO_GAME_LOG", "KVX_DEMO_GAME_EXIT_WHEN_ANSWERED"}) {
      unsetenv(name);
    }
  }

  // A build of the game: the demo game as "KORV" and eight 1 MiB levels,
  // enough for a download that lasts a few seconds at the server's pace.
  void PublishGame(const std::string& version) {
    const std::string build = env_.Join("build_" + version);
    fs::create_directories(build + "/KORV_Data");
    ASSERT_TRUE(test::CopyBinary("kvx_demo_game", build + "/KORV"));
    for (int i = 0; i < 8; ++i) {
      env_.Write("build_" + version + "/KORV_Data/level" + std::to_string(i) + ".bin",
                 std::string(1 << 20, static_cast<char>('a' + i)) + version);
    }
    ASSERT_NO_FATAL_FAILURE(
        Launcherctl({"release", "--quiet", "--new", build, "--version", version, "--out",
                     env_.Join("www/" + version), "--gate-out", env_.Join("gate_" + version),
                     "--dlc-addr", Url(version + "/")}));
    // The gate's answer changes in one step.
    fs::create_directories(env_.Join("www/get"));
    fs::rename(env_.Join("gate_" + version), env_.Join("www/get/urls"));
  }

  // Waits for a line of the window's trace, after the last one found, that
  // holds every part; the found line becomes the new starting point.
  bool WaitForLine(const std::vector<std::string>& parts, milliseconds limit) {
    return test::WaitUntil(
        [&] {
          std::string text;
          if (!base::ReadWholeFile(env_.Join("window.trace"), &text)) return false;
          std::istringstream lines(text.substr(std::min(traceCursor_, text.size())));
          std::string line;
          size_t offset = traceCursor_;
          while (std::getline(lines, line)) {
            offset += line.size() + 1;
            bool all = true;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) {
              traceCursor_ = offset;
              lastLine_ = line;
              return true;
            }
          }
          return false;
        },
        limit);
  }

  bool Command(const std::string& command) {
    platform::ChannelMessage message;
    message.message = platform::kCopyDataMessage;
    message.dwData = kAutomationCopyData;
    message.data = command;
    return platform::SendChannelMessage(kLauncherWindow, launcher_, message);
  }

  std::string Trace() const { return env_.Read("window.trace"); }

  size_t traceCursor_ = 0;
  std::string lastLine_;
};

TEST_F(PlayerPathTest, InstallPauseContinuePlayAndPeriodicUpdate) {
  ASSERT_NO_FATAL_FAILURE(PublishGame("1_0_0"));
  ASSERT_TRUE(nginx_.Start(env_.Join("nginx"), env_.Join("www"), port_, "limit_rate 256k;"));
  fs::create_directories(App("save"));
  ASSERT_TRUE(test::CopyBinary("launcher", App("launcher")));
  env_.Write("app/save/setting.json",
             "{\"GateURLs\": [\"" + Url("") + "\"], \"UpdateInterval\": 1}");
  launcher_ = test::Spawn(App("launcher"), {}, App(""));
  ASSERT_GT(launcher_, 0);

  // An empty folder: the button offers the game and the page its folder.
  ASSERT_TRUE(WaitForLine({"page=1 button=STRING_GET_GAME enabled=1"}, kStepLimit)) << Trace();
  ASSERT_TRUE(Command("click btn_set_path"));
  ASSERT_TRUE(WaitForLine({"command click btn_set_path ok=1"}, kStepLimit)) << Trace();
  ASSERT_TRUE(Command("click SetupPathForm/btn_ok"));
  ASSERT_TRUE(WaitForLine({"command click SetupPathForm/btn_ok ok=1"}, kStepLimit)) << Trace();

  // The download's figures reach the page; pause and continue it.
  ASSERT_TRUE(WaitForLine({"page=2 ", "control=btn_pause,1,1", "% ("}, kStepLimit)) << Trace();
  ASSERT_TRUE(Command("click btn_download_ctrl"));
  ASSERT_TRUE(WaitForLine(
      {"page=2 button=STRING_DLC_PAUSED enabled=0", "control=btn_continue,1,1", "0.00KB/S"},
      kStepLimit))
      << Trace();
  ASSERT_TRUE(Command("click btn_download_ctrl"));
  ASSERT_TRUE(WaitForLine({"page=2 button=STRING_START_GAME enabled=0", "control=btn_pause,1,1"},
                          kStepLimit))
      << Trace();
  ASSERT_TRUE(WaitForLine({"page=0 button=STRING_START_GAME enabled=1"}, kStepLimit)) << Trace();
  EXPECT_TRUE(fs::exists(App("Verdanor Game/KORV_Data/level7.bin")));
  // The bar never went down while the download ran (the apply stage, with
  // the pause button hidden, fills it again).
  {
    std::istringstream lines(Trace().substr(0, traceCursor_));
    std::string line;
    int highest = 0;
    int seen = 0;
    while (std::getline(lines, line)) {
      if (line.find("state page=2 ") != 0) continue;
      if (line.find(",0 info=") != std::string::npos) break;  // the button is hidden
      const int progress = std::stoi(line.substr(line.find("progress=") + 9));
      EXPECT_GE(progress, highest) << line;
      highest = std::max(highest, progress);
      ++seen;
    }
    EXPECT_GT(highest, 0);
    EXPECT_GT(seen, 2);
  }

  // The button starts the game, which registers and is answered.
  ASSERT_TRUE(Command("click btn_game"));
  ASSERT_TRUE(test::WaitUntil(
      [this] { return env_.Read("game.log").find("exit reason=") != std::string::npos; },
      kStepLimit))
      << env_.Read("game.log") << Trace();
  const std::string game = env_.Read("game.log");
  for (const char* line :
       {"arg 1=", "launcher=", "reply message=2527 w=0 l=0", "reply message=2529 w=0 l=0",
        "reply message=2531 w=0 l=0", "reply message=2532 w=0 l=0", "exit reason=all-answered"}) {
    EXPECT_NE(game.find(line), std::string::npos) << line << " missing in:\n" << game;
  }
  ASSERT_TRUE(
      WaitForLine({"balloon shown=", "title=Verdanor text=The demo game is running"}, kStepLimit))
      << Trace();

  // A new release; the launcher finds it by itself and installs it.
  ASSERT_NO_FATAL_FAILURE(PublishGame("1_0_1"));
  ASSERT_TRUE(test::WaitUntil(
      [this] {
        std::string map;
        return base::ReadWholeFile(App("Verdanor Game/version_map.txt"), &map) &&
               map.find("1_0_1") != std::string::npos;
      },
      kPeriodicLimit))
      << Trace();
  ASSERT_TRUE(WaitForLine({"page=0 button=STRING_START_GAME enabled=1"}, kStepLimit)) << Trace();

  const test::ProcessOutcome outcome = EndLauncher(kLauncherWindow);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
}  // namespace kvx::app
