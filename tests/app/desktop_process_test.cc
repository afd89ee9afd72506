// The desktop launcher as a player runs it, offscreen, in a launcher folder
// against nginx serving releases made with `launcherctl`: the start-up check
// runs and finds a new launcher, the window's endpoint exists, a second start
// ends at once, the exit message ends the launcher with its endpoint gone,
// and the new launcher file is put in place by the replacement after exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_util.h"
#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "platform/platform.h"
#include "process_runner.h"
#include "served_launcher_test.h"
#include "support/temp_dir.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kInstanceName = "_KVX_LAUNCHER_VN";
constexpr const char* kNewLauncherMark = "\nKVX-NEW-LAUNCHER-BUILD";

bool EndsWith(const std::string& path, const std::string& tail) {
  std::string text;
  if (!base::ReadWholeFile(path, &text)) return false;
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class DesktopProcessTest : public test::ServedLauncherTest {
 protected:
  // The game release 1_0_0 and a launcher release whose executable differs
  // from the one in the launcher folder.
  void PublishReleases() {
    env_.Write("build/KORV", "#!/bin/sh\necho game\n");
    env_.Write("build/KORV_Data/level.bin", std::string(4096, 'L'));
    ASSERT_NO_FATAL_FAILURE(
        Launcherctl({"release", "--quiet", "--new", env_.Join("build"), "--version", "1_0_0",
                     "--out", env_.Join("www/game"), "--gate-out", env_.Join("www/get/urls"),
                     "--dlc-addr", Url("game/"), "--launcher-dlc-addr", Url("launcher/")}));
    fs::create_directories(env_.Join("launcher_build"));
    ASSERT_TRUE(test::CopyBinary("launcher", env_.Join("launcher_build/launcher")));
    std::ofstream(env_.Join("launcher_build/launcher"), std::ios::app) << kNewLauncherMark;
    ASSERT_NO_FATAL_FAILURE(
        Launcherctl({"release-launcher", "--quiet", "--dir", env_.Join("launcher_build"),
                     "--version", "1_0_1", "--out", env_.Join("www/launcher")}));
  }

  void StartNginx() { ASSERT_TRUE(nginx_.Start(env_.Join("nginx"), env_.Join("www"), port_)); }

  // The launcher in its folder, pointed at the gate nginx serves.
  void PrepareLauncherFolder() {
    fs::create_directories(App("save"));
    ASSERT_TRUE(test::CopyBinary("launcher", App("launcher")));
    env_.Write("app/save/setting.json", "{\"GateURLs\": [\"" + Url("") + "\"]}");
  }
};

TEST_F(DesktopProcessTest, RunsSecondStartEndsExitMessageEndsAndNewLauncherIsInstalled) {
  ASSERT_NO_FATAL_FAILURE(PublishReleases());
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_NO_FATAL_FAILURE(PrepareLauncherFolder());

  launcher_ = test::Spawn(App("launcher"), {}, App(""));
  ASSERT_GT(launcher_, 0);
  ASSERT_TRUE(test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(20000)))
      << "the main window never opened its endpoint";
  // The start-up check found the launcher release and left its file waiting.
  // The check is over once the launcher's map names the new release: the
  // file's last bytes may land before the rest of it.
  ASSERT_TRUE(test::WaitUntil(
      [this] {
        std::string map;
        return base::ReadWholeFile(App("launcher_version_map.txt"), &map) &&
               map.find("\"1_0_1\"") != std::string::npos;
      },
      milliseconds(30000)))
      << "the start-up check did not finish";
  EXPECT_TRUE(EndsWith(App("update/launcher"), kNewLauncherMark));

  const test::ProcessOutcome second =
      test::RunToExit(App("launcher"), {}, App(""), milliseconds(10000));
  EXPECT_TRUE(second.exited);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(kill(launcher_, 0), 0) << "the first launcher must keep running";

  const test::ProcessOutcome first = EndLauncher(kInstanceName);
  EXPECT_TRUE(first.exited);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(platform::ListEndpoints(kInstanceName).empty());

  // The temporary copy waits for the launcher to be gone, then replaces it.
  EXPECT_TRUE(test::WaitUntil(
      [this] {
        return EndsWith(App("launcher"), kNewLauncherMark) && !fs::exists(App("launcher_temp"));
      },
      milliseconds(30000)))
      << "the waiting launcher was not installed";
}

// A headless install keeps the launcher current too: `launcherctl update`
// hands the waiting launcher to the replacement when it ends.
TEST_F(DesktopProcessTest, HeadlessUpdateInstallsTheWaitingLauncherAtItsEnd) {
  ASSERT_NO_FATAL_FAILURE(PublishReleases());
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_NO_FATAL_FAILURE(PrepareLauncherFolder());
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"update", "--root", App(""), "--install-dir", env_.Join("game")}));
  EXPECT_TRUE(fs::exists(env_.Join("game/KORV")));
  // The replacement may already be done when launcherctl's exit is seen, so
  // only its end state is checked: the new launcher in place, its download
  // consumed, no temporary copy left.
  EXPECT_TRUE(test::WaitUntil(
      [this] {
        return EndsWith(App("launcher"), kNewLauncherMark) && !fs::exists(App("launcher_temp"));
      },
      milliseconds(30000)))
      << "the waiting launcher was not installed";
  EXPECT_FALSE(fs::exists(App("update/launcher")));
}

// The player pre-downloads the next release from the panel (the offer's
// button, then the dialog's confirm) while a registered game window follows
// it; on release day the update takes the pre-downloaded files.
TEST_F(DesktopProcessTest, PreDownloadFromThePanelReachesTheGameAndReleaseDayTakesIt) {
  const std::string nextData(300000, 'N');
  env_.Write("build1/KORV", "#!/bin/sh\necho game 1\n");
  env_.Write("build1/KORV_Data/level.bin", std::string(200000, 'L'));
  env_.Write("build2/KORV", "#!/bin/sh\necho game 2\n");
  env_.Write("build2/KORV_Data/level.bin", std::string(200000, 'L'));
  env_.Write("build2/KORV_Data/next.bin", nextData);
  ASSERT_NO_FATAL_FAILURE(Launcherctl(
      {"release", "--quiet", "--new", env_.Join("build1"), "--version", "1_0_1", "--out",
       env_.Join("www/live"), "--gate-out", env_.Join("www/get/urls"), "--dlc-addr", Url("live/"),
       "--launcher-dlc-addr", Url("launcher/"), "--pre-dlc-addr", Url("next/")}));
  ASSERT_NO_FATAL_FAILURE(Launcherctl({"release", "--quiet", "--new", env_.Join("build2"),
                                       "--version", "1_0_2", "--out", env_.Join("www/next"),
                                       "--old", env_.Join("build1"), "--old-version", "1_0_1"}));
  fs::create_directories(env_.Join("launcher_build"));
  ASSERT_TRUE(test::CopyBinary("launcher", env_.Join("launcher_build/launcher")));
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"release-launcher", "--quiet", "--dir", env_.Join("launcher_build"), "--version",
                   "1_0_0", "--out", env_.Join("www/launcher")}));
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_NO_FATAL_FAILURE(PrepareLauncherFolder());
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"update", "--root", App(""), "--install-dir", env_.Join("game")}));

  platform::MessageEndpoint game;
  ASSERT_TRUE(game.Open(context::kGameWindowName));
  // The player's clicks reach the window through its automation aid.
  const std::string trace = env_.Join("window.trace");
  setenv("KVX_UI_AUTOMATION", trace.c_str(), 1);
  launcher_ = test::Spawn(App("launcher"), {}, App(""));
  unsetenv("KVX_UI_AUTOMATION");
  ASSERT_GT(launcher_, 0);
  ASSERT_TRUE(test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(20000)));
  auto send = [this](uint32_t message, int64_t w, int64_t l) {
    platform::ChannelMessage out;
    out.message = message;
    out.wParam = w;
    out.lParam = l;
    return platform::SendChannelMessage(kInstanceName, launcher_, out);
  };
  auto traced = [this](const std::string& line) {
    return test::WaitUntil(
        [&] { return env_.Read("window.trace").find(line) != std::string::npos; },
        milliseconds(30000));
  };
  auto click = [this, &traced](const std::string& target) {
    platform::ChannelMessage out;
    out.message = platform::kCopyDataMessage;
    out.dwData = kAutomationCopyData;
    out.data = "click " + target;
    return platform::SendChannelMessage(kInstanceName, launcher_, out) &&
           traced("command click " + target + " ok=1");
  };
  ASSERT_TRUE(send(LM_GAME_REGISTER, 0, game.Id()));
  ASSERT_TRUE(traced("predlc=1")) << "no pre-download offer in the panel\n"
                                  << env_.Read("window.trace");
  ASSERT_TRUE(click("tab_predlc/btn_download_ctrl")) << env_.Read("window.trace");
  ASSERT_TRUE(click("PreDlcForm/btn_confirm")) << env_.Read("window.trace");

  std::vector<int64_t> statuses;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        platform::ChannelMessage in;
        while (game.Receive(&in, 0)) {
          if (in.message == LM_GAME_PREDLC_STATE) statuses.push_back(in.lParam);
        }
        return !statuses.empty() && statuses.back() == 4;
      },
      milliseconds(60000)))
      << "the game never heard of a complete pre-download";
  // Offered, then downloading, then complete; nothing goes back.
  EXPECT_EQ(statuses.front(), 1);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), 3), statuses.end());
  EXPECT_TRUE(std::is_sorted(statuses.begin() + 1, statuses.end()));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1), 1);
  EXPECT_TRUE(fs::exists(App("update/predownload/1_0_2/predownload_version_map.txt")));
  // Asked again, the panel says complete.
  ASSERT_TRUE(send(LM_GAME_PREDLC_REQUEST, 0, 0));
  platform::ChannelMessage answer;
  ASSERT_TRUE(test::WaitUntil([&] { return game.Receive(&answer, 0); }, milliseconds(10000)));
  EXPECT_EQ(answer.message, LM_GAME_PREDLC_STATE);
  EXPECT_EQ(answer.lParam, 4);

  // Release day: the gate names 1_0_2 for the game; the player asks for the
  // update, which fetches no pre-downloaded file again.
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"release", "--quiet", "--new", env_.Join("build2"), "--version", "1_0_2",
                   "--out", env_.Join("scratch_release"), "--gate-out", env_.Join("www/get/urls"),
                   "--dlc-addr", Url("next/"), "--launcher-dlc-addr", Url("launcher/")}));
  std::string logBefore;
  base::ReadWholeFile(env_.Join("nginx/access.log"), &logBefore);
  ASSERT_TRUE(send(LM_SHOW_WINDOW, 1, 0));
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        std::string data;
        return base::ReadWholeFile(env_.Join("game/KORV_Data/next.bin"), &data) && data == nextData;
      },
      milliseconds(60000)))
      << "the release day update did not finish";
  std::string logAfter;
  base::ReadWholeFile(env_.Join("nginx/access.log"), &logAfter);
  const std::string releaseDay = logAfter.substr(logBefore.size());
  EXPECT_EQ(releaseDay.find("/next/KORV_Data/next.bin"), std::string::npos) << releaseDay;
  EXPECT_NE(releaseDay.find("/next/version_map.txt"), std::string::npos) << releaseDay;

  ASSERT_TRUE(send(LM_EXIT, 0, 0));
  const test::ProcessOutcome ended = test::WaitForChild(launcher_, milliseconds(20000));
  launcher_ = -1;
  EXPECT_TRUE(ended.exited);
}

// Bytes the process has read so far (rchar), or -1.
int64_t BytesRead(pid_t pid) {
  std::string io;
  if (!base::ReadWholeFile("/proc/" + std::to_string(pid) + "/io", &io)) return -1;
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// The player leaves while the launcher hashes a 6 GiB installation that has
// lost its map: the process ends at once, not when the hash is done, and a
// start during the ending gets a launcher instead of silently ending.
TEST_F(DesktopProcessTest, ExitDuringAHashOfALargeInstallationEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(PublishReleases());
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_NO_FATAL_FAILURE(PrepareLauncherFolder());
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"update", "--root", App(""), "--install-dir", env_.Join("game")}));
  // A sparse file reads as fast as memory: hashing it takes seconds all the
  // same, far longer than an exit may.
  fs::remove(env_.Join("game/version_map.txt"));
  {
    std::ofstream big(env_.Join("game/KORV_Data/huge.bin"), std::ios::binary);
    big.seekp((int64_t{6} << 30) - 1);
    big.put('\0');
  }
  launcher_ = test::Spawn(App("launcher"), {}, App(""));
  ASSERT_GT(launcher_, 0);
  ASSERT_TRUE(test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(20000)));
  // The player asks for a game run (as the game's shortcut does), once the
  // start-up check has left the engine free to take it.
  platform::ChannelMessage run;
  run.message = LM_SHOW_WINDOW;
  run.wParam = 1;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        platform::SendChannelMessage(kInstanceName, launcher_, run);
        return test::WaitUntil([this] { return BytesRead(launcher_) > (int64_t{512} << 20); },
                               milliseconds(1000));
      },
      milliseconds(60000)))
      << "the launcher never started hashing the installation";

  platform::ChannelMessage exitMessage;
  exitMessage.message = LM_EXIT;
  ASSERT_TRUE(platform::SendChannelMessage(kInstanceName, launcher_, exitMessage));
  const auto asked = std::chrono::steady_clock::now();
  // The endpoint goes with the window; a start from then on finds neither
  // an endpoint nor a free lock until the first launcher has ended.
  ASSERT_TRUE(test::WaitUntil([] { return platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(20000)));
  const pid_t second = test::Spawn(App("launcher"), {}, App(""));
  ASSERT_GT(second, 0);
  const test::ProcessOutcome first = test::WaitForChild(launcher_, milliseconds(20000));
  const auto took = std::chrono::steady_clock::now() - asked;
  launcher_ = second;
  EXPECT_TRUE(first.exited);
  EXPECT_EQ(first.exitCode, 0);
  // Hashing the rest of the file takes ten seconds and more.
  EXPECT_LT(took, std::chrono::seconds(5)) << "the exit waited for the hash";

  // The second start waited for the first and is now the launcher.
  EXPECT_TRUE(test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(30000)))
      << "the second start ended without a window";
  const test::ProcessOutcome secondEnd = EndLauncher(kInstanceName);
  EXPECT_TRUE(secondEnd.exited);
}

}  // namespace
}  // namespace kvx::app
