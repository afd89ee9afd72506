/*
 * Checks what the launcher learns from files in the game folder: whether the game is there,
 * whether an update was cut short, and which version is installed. The tests create those files
 * one at a time and ask the context again after each change.
 */
#include <gtest/gtest.h>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

// Without an argument the folder comes from settings.gamePath; with one, that folder is used
// instead. An empty file passes, so existence is what is tested, and a trailing slash does no
// harm.
TEST_F(ContextTest, GameInstalledLooksForTheExecutable) {
  ctx_.settings.gamePath = env_.Join("game");
  EXPECT_FALSE(ctx_.IsGameInstalled());
  env_.Write("game/KORV", "");
  EXPECT_TRUE(ctx_.IsGameInstalled());
  EXPECT_FALSE(ctx_.IsGameInstalled(env_.Join("other")));
  env_.Write("other/KORV.exe", "");  // another platform's name does not count
  EXPECT_FALSE(ctx_.IsGameInstalled(env_.Join("other")));
  env_.Write("other/KORV", "");
  EXPECT_TRUE(ctx_.IsGameInstalled(env_.Join("other") + "/"));
}

// The leftover file alone is the sign; gamePath need not exist for the first answer, which is
// false.
TEST_F(ContextTest, InterruptedUpdateIsTheLeftoverTmpMap) {
  ctx_.settings.gamePath = env_.Join("game");
  EXPECT_FALSE(ctx_.IsGameUpdateInterrupted());
  env_.Write("game/tmp_version_map.txt", "{}");
  EXPECT_TRUE(ctx_.IsGameUpdateInterrupted());
}

// An empty string means the version is not known, and then no update is offered on either side.
TEST_F(ContextTest, UpdateAvailableNeedsTwoDifferentKnownVersions) {
  const struct {
    const char* local;
    const char* remote;
    bool available;
  } cases[] = {{"1_0_1", "1_0_2", true},
               {"1_0_1", "1_0_1", false},
               {"", "1_0_2", false},
               {"1_0_1", "", false}};
  for (const auto& c : cases) {
    ctx_.versions.game = c.local;
    ctx_.versions.remoteGame = c.remote;
    EXPECT_EQ(ctx_.versions.IsGameUpdateAvailable(), c.available) << c.local << " " << c.remote;
  }
}

TEST_F(ContextTest, LocalGameVersionComesFromTheGameMap) {
  ctx_.settings.gamePath = env_.Join("game");
  env_.Write("game/version_map.txt", R"({"version": "1020304_15_7", "list": {}})");
  ctx_.ReadLocalGameVersion();
  EXPECT_EQ(ctx_.versions.game, "1020304_15_7");
  EXPECT_EQ(ctx_.versions.remoteGame, "1020304_15_7");
  EXPECT_EQ(ctx_.versions.gameDisplay, "1.2.3.4.7.15");

  // An unreadable map must empty the three values, or the old version would still look installed.
  env_.Write("game/version_map.txt", "not json");
  ctx_.ReadLocalGameVersion();
  EXPECT_EQ(ctx_.versions.game, "");
  EXPECT_EQ(ctx_.versions.remoteGame, "");
  EXPECT_EQ(ctx_.versions.gameDisplay, "");
}

}  // namespace
}  // namespace kvx::context
