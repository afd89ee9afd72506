// The shared frame of the whole-program tests that run `launcher` offscreen
// against nginx on 127.0.0.1: a test folder, a free port, `launcherctl` to
// publish releases, and the launcher killed at the end if it still runs.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "context/window_messages.h"
#include "nginx_process.h"
#include "platform/platform.h"
#include "process_runner.h"
#include "support/temp_dir.h"

namespace kvx::test {

class ServedLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("nginx").empty()) GTEST_SKIP() << "nginx is needed for the real-server run";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    port_ = FreePort();
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    if (launcher_ > 0 && kill(launcher_, 0) == 0) {
      kill(launcher_, SIGKILL);
      WaitForChild(launcher_, std::chrono::milliseconds(5000));
    }
    nginx_.Stop();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  std::string App(const std::string& relative) const { return env_.Join("app/" + relative); }

  void Launcherctl(const std::vector<std::string>& args) {
    const ProcessOutcome outcome =
        RunToExit(BinaryFolder() + "/launcherctl", args, env_.path(),
                  std::chrono::milliseconds(60000), env_.Join("launcherctl.out"));
    ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << env_.Read("launcherctl.out");
  }

  // Asks the running launcher to end (message 2028 through the endpoint
  // `window`) and waits for it; not exited when the message could not go.
  ProcessOutcome EndLauncher(const char* window) {
    platform::ChannelMessage exitMessage;
    exitMessage.message = LM_EXIT;
    ProcessOutcome outcome;
    if (!platform::SendChannelMessage(window, launcher_, exitMessage)) return outcome;
    outcome = WaitForChild(launcher_, std::chrono::milliseconds(20000));
    launcher_ = -1;
    return outcome;
  }

  IsolatedEnvironment env_;
  NginxProcess nginx_;
  int port_ = 0;
  pid_t launcher_ = -1;
};

}  // namespace kvx::test
