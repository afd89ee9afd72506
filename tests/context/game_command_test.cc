/*
 * Checks how the game's command line is built and that StartGame launches it. The table tests call
 * BuildGameCommand directly. The StartGame tests install a shell script as the game, let it record
 * its working folder and arguments, and compare that record with the expected vector. The script
 * runs as a separate process, so its output has to be waited for.
 */
#include "context/game_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using Argv = std::vector<std::string>;

// The argument text is split at spaces, and a text with no words becomes the single word "empty".
// The platform word and "0|1" follow for an empty version or a three-part one from 10077 up. So
// 10076_1_1 gets neither, and nor do malformed versions such as 10077_1.
TEST(BuildGameCommandTest, Table) {
  const struct {
    const char* version;
    const char* arguments;
    const char* platformWord;
    Argv tail;  // everything after the program
  } cases[] = {
      {"10076_1_1", "", "win", {"empty"}},
      {"10077_1_1", "", "win", {"empty", "win", "0|1"}},
      {"", "", "win", {"empty", "win", "0|1"}},
      {"", "", "mac", {"empty", "mac", "0|1"}},
      {"", "-x", "win", {"-x", "win", "0|1"}},
      {"20000_1_1", "a  b ", "win", {"a", "b", "win", "0|1"}},
      {"10076_1_1", "   ", "win", {"empty"}},
      {"10077_1", "", "win", {"empty"}},
      {"10077_1_1_1", "", "win", {"empty"}},
      {"abc_1_1", "", "win", {"empty"}},
      {"1.2.3", "", "win", {"empty"}},
      // A quote or a semicolon is just a character of one argument.
      {"10077_0_0", "\"a b\";rm", "win", {"\"a", "b\";rm", "win", "0|1"}},
  };
  for (const auto& c : cases) {
    Argv argv = BuildGameCommand("/games/Verdanor Game", c.arguments, c.version, c.platformWord);
    // Guards argv[0] and begin() + 1 below, which need at least one element.
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv[0], "/games/Verdanor Game/KORV");
    EXPECT_EQ(Argv(argv.begin() + 1, argv.end()), c.tail)
        << "version '" << c.version << "' arguments '" << c.arguments << "'";
  }
}

TEST(BuildGameCommandTest, FolderWithTrailingSeparatorGetsNoSecondOne) {
  EXPECT_EQ(BuildGameCommand("/g/", "", "", "win")[0], "/g/KORV");
}

// Holds the recording game and the wait for its record. InstallRecordingGame has to run before
// StartGame, since it also points gamePath at the script.
class StartGameTest : public test::ContextTest {
 protected:
  // A stand-in game that writes its working folder, $0 and arguments, one per
  // line, to "argv.txt" in its working folder.
  void InstallRecordingGame() {
    // The script writes to argv.tmp and then renames it, so argv.txt appears complete and the
    // polling test cannot read half a record. pwd -P prints the folder with symbolic links
    // resolved.
    std::string script =
        "#!/bin/sh\n"
        "{ pwd -P; printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
        " > argv.tmp && mv argv.tmp argv.txt\n";
    env_.Write("Verdanor Game/KORV", script);
    // Without the execute bit the script could not be started as a program.
    ASSERT_EQ(chmod(env_.Join("Verdanor Game/KORV").c_str(), 0755), 0);
    ctx_.settings.gamePath = env_.Join("Verdanor Game");
  }

  // Checks every 20 ms, at most 500 times, so it gives up after about 10 seconds.
  std::string WaitForRecord() {
    for (int i = 0; i < 500 && !env_.Exists("Verdanor Game/argv.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return env_.Read("Verdanor Game/argv.txt");
  }
};

// An empty game version brings in the platform words, and the override makes that word "mac". The
// double space in "-x  y" must not produce an empty argument.
TEST_F(StartGameTest, StartsTheGameInItsFolderWithAnArgumentVector) {
  InstallRecordingGame();
  PlatformOverride().Set("mac");
  ctx_.versions.game = "";
  std::vector<std::string> reports;
  ctx_.hooks.reportGameStart = [&](const std::string& detail, const std::string& step) {
    reports.push_back(detail + "/" + step);
  };

  ASSERT_TRUE(ctx_.StartGame("-x  y", false));

  // The script reports its folder with links resolved, so the expected folder needs the same
  // treatment. The program path is compared as gamePath spells it.
  std::string gameFolder = std::filesystem::canonical(env_.Join("Verdanor Game")).string();
  EXPECT_EQ(WaitForRecord(),
            gameFolder + "\n" + ctx_.settings.gamePath + "/KORV\n-x\ny\nmac\n0|1\n");
  EXPECT_EQ(reports, std::vector<std::string>{"rungame/pre_install"});
}

TEST_F(StartGameTest, OldGameGetsNoPlatformWords) {
  InstallRecordingGame();
  ctx_.versions.game = "10076_1_1";
  ASSERT_TRUE(ctx_.StartGame("", false));
  std::string gameFolder = std::filesystem::canonical(env_.Join("Verdanor Game")).string();
  EXPECT_EQ(WaitForRecord(), gameFolder + "\n" + ctx_.settings.gamePath + "/KORV\nempty\n");
}

TEST_F(StartGameTest, SkipStartsAndReportsNothing) {
  InstallRecordingGame();
  int reports = 0;
  ctx_.hooks.reportGameStart = [&](const std::string&, const std::string&) { ++reports; };
  EXPECT_FALSE(ctx_.StartGame("-x", true));
  // Absence cannot be waited for, so a game started by mistake gets 200 ms to leave its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(env_.Exists("Verdanor Game/argv.txt"));
  EXPECT_EQ(reports, 0);
}

// The report comes out even though the start fails, so a report does not prove that the game ran.
TEST_F(StartGameTest, MissingGameFailsButIsStillReported) {
  ctx_.settings.gamePath = env_.Join("nowhere");
  int reports = 0;
  ctx_.hooks.reportGameStart = [&](const std::string&, const std::string&) { ++reports; };
  EXPECT_FALSE(ctx_.StartGame("", false));
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace kvx::context
