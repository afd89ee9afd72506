// The desktop launcher as a player runs it, offscreen, in a launcher folder
// against nginx serving releases made with `launcherctl`: the start-up check
// runs and finds a new launcher, the window's endpoint exists, a second start
// ends at once, the exit message ends the launcher with its endpoint gone,
// and the new launcher file is put in place by the replacement after exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "nginx_process.h"
#include "platform/platform.h"
#include "process_runner.h"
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

class DesktopProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::FindOnPath("nginx").empty())
      GTEST_SKIP() << "nginx is needed for the real-server run";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    port_ = test::FreePort();
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    if (launcher_ > 0 && kill(launcher_, 0) == 0) {
      kill(launcher_, SIGKILL);
      test::WaitForChild(launcher_, milliseconds(5000));
    }
    nginx_.Stop();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

  void Launcherctl(const std::vector<std::string>& args) {
    const test::ProcessOutcome outcome =
        test::RunToExit(test::BinaryFolder() + "/launcherctl", args, env_.path(),
                        milliseconds(60000), env_.Join("launcherctl.out"));
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << env_.Read("launcherctl.out");
  }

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

  std::string App(const std::string& relative) const { return env_.Join("app/" + relative); }

  test::IsolatedEnvironment env_;
  int port_ = 0;
  test::NginxProcess nginx_;
  pid_t launcher_ = -1;
};

TEST_F(DesktopProcessTest, RunsSecondStartEndsExitMessageEndsAndNewLauncherIsInstalled) {
  ASSERT_NO_FATAL_FAILURE(PublishReleases());
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  fs::create_directories(App("save"));
  ASSERT_TRUE(test::CopyBinary("launcher", App("launcher")));
  env_.Write("app/save/setting.json", "{\"GateURLs\": [\"" + Url("") + "\"]}");

  launcher_ = test::Spawn(App("launcher"), {}, App(""));
  ASSERT_GT(launcher_, 0);
  ASSERT_TRUE(test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); },
                              milliseconds(20000)))
      << "the main window never opened its endpoint";
  // The start-up check found the launcher release and left its file waiting.
  ASSERT_TRUE(test::WaitUntil([this] { return EndsWith(App("update/launcher"), kNewLauncherMark); },
                              milliseconds(30000)));

  const test::ProcessOutcome second =
      test::RunToExit(App("launcher"), {}, App(""), milliseconds(10000));
  EXPECT_TRUE(second.exited);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(kill(launcher_, 0), 0) << "the first launcher must keep running";

  platform::ChannelMessage exit_message;
  exit_message.message = LM_EXIT;
  ASSERT_TRUE(platform::SendChannelMessage(kInstanceName, launcher_, exit_message));
  const test::ProcessOutcome first = test::WaitForChild(launcher_, milliseconds(20000));
  launcher_ = -1;
  EXPECT_TRUE(first.exited);
  EXPECT_EQ(first.exit_code, 0);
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
  fs::create_directories(App("save"));
  ASSERT_TRUE(test::CopyBinary("launcher", App("launcher")));
  env_.Write("app/save/setting.json", "{\"GateURLs\": [\"" + Url("") + "\"]}");
  ASSERT_NO_FATAL_FAILURE(
      Launcherctl({"update", "--root", App(""), "--install-dir", env_.Join("game")}));
  EXPECT_TRUE(fs::exists(env_.Join("game/KORV")));
  EXPECT_FALSE(EndsWith(App("launcher"), kNewLauncherMark));
  EXPECT_TRUE(test::WaitUntil(
      [this] {
        return EndsWith(App("launcher"), kNewLauncherMark) && !fs::exists(App("launcher_temp"));
      },
      milliseconds(30000)))
      << "the waiting launcher was not installed";
}

}  // namespace
}  // namespace kvx::app
