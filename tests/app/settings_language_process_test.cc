// The desktop launcher as a process, offscreen, driven by a UI script: the
// player opens the settings window, picks German and confirms; the main
// window's texts switch only then, the choice is saved, and the settings
// window opens in German next time.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "process_runner.h"
#include "support/temp_dir.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kInstanceName = "_KVX_LAUNCHER_VN";
constexpr milliseconds kLimit{60000};

// The text a dump lists for `control`, or "<none>".
std::string TextOf(const std::string& dump, const std::string& control) {
  const std::string key = control + "\t";
  size_t at = dump.rfind("\n" + key);
  if (at != std::string::npos) {
    ++at;
  } else if (dump.compare(0, key.size(), key) == 0) {
    at = 0;
  } else {
    return "<none>";
  }
  const size_t end = dump.find('\n', at);
  return dump.substr(at + key.size(), end - at - key.size());
}

TEST(SettingsLanguageProcessTest, ConfirmedLanguageSwitchesTheWindowAfterTheSettingsClose) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  const std::string script =
      "click Launcher/btn_settings\n"
      "choose SettingForm/combo_set_language 15\n"
      "dump SettingForm " +
      env.Join("settings_open.txt") +
      "\n"
      "dump Launcher " +
      env.Join("before.txt") +
      "\n"
      "click SettingForm/btn_confirm\n"
      "dump Launcher " +
      env.Join("after.txt") +
      "\n"
      "click Launcher/btn_settings\n"
      "dump SettingForm " +
      env.Join("settings_again.txt") +
      "\n"
      "click SettingForm/btn_cancel\n";
  env.Write("script.txt", script);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("KVX_UI_SCRIPT", env.Join("script.txt").c_str(), 1);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(env.path().c_str()) != 0) _exit(126);
    const std::string program = env.Join("launcher");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  unsetenv("KVX_UI_SCRIPT");
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_GT(pid, 0);
  const bool finished =
      test::WaitUntil([&] { return fs::exists(env.Join("settings_again.txt")); }, kLimit);
  platform::ChannelMessage exitMessage;
  exitMessage.message = 2028;  // LM_EXIT
  platform::SendChannelMessage(kInstanceName, pid, exitMessage);
  const test::ProcessOutcome outcome = test::WaitForChild(pid, kLimit);
  if (!outcome.exited) kill(pid, SIGKILL);
  ASSERT_TRUE(finished) << "the script did not reach its end";
  EXPECT_TRUE(outcome.exited);

  // While the settings window is open nothing has switched.
  EXPECT_EQ(TextOf(env.Read("settings_open.txt"), "title"), "Settings");
  EXPECT_EQ(TextOf(env.Read("before.txt"), "btn_game"), "Install");
  // Confirmed and closed: the main window follows, the choice is saved.
  EXPECT_EQ(TextOf(env.Read("after.txt"), "btn_game"), "Installieren");
  EXPECT_NE(env.Read("save/EnvConfig.json").find("\"languageType\" : 15"), std::string::npos)
      << env.Read("save/EnvConfig.json");
  EXPECT_EQ(TextOf(env.Read("settings_again.txt"), "title"), "Einstellungen");
}

}  // namespace
}  // namespace kvx::app
