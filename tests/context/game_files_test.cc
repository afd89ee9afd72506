#include <gtest/gtest.h>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

TEST_F(ContextTest, GameInstalledLooksForTheExecutable) {
  ctx.settings.gamePath = env.Join("game");
  EXPECT_FALSE(ctx.IsGameInstalled());
  env.Write("game/KORV", "");
  EXPECT_TRUE(ctx.IsGameInstalled());
  EXPECT_FALSE(ctx.IsGameInstalled(env.Join("other")));
  env.Write("other/KORV.exe", "");  // another platform's name does not count
  EXPECT_FALSE(ctx.IsGameInstalled(env.Join("other")));
  env.Write("other/KORV", "");
  EXPECT_TRUE(ctx.IsGameInstalled(env.Join("other") + "/"));
}

TEST_F(ContextTest, InterruptedUpdateIsTheLeftoverTmpMap) {
  ctx.settings.gamePath = env.Join("game");
  EXPECT_FALSE(ctx.IsGameUpdateInterrupted());
  env.Write("game/tmp_version_map.txt", "{}");
  EXPECT_TRUE(ctx.IsGameUpdateInterrupted());
}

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
    ctx.versions.game = c.local;
    ctx.versions.remoteGame = c.remote;
    EXPECT_EQ(ctx.versions.IsGameUpdateAvailable(), c.available) << c.local << " " << c.remote;
  }
}

TEST_F(ContextTest, LocalGameVersionComesFromTheGameMap) {
  ctx.settings.gamePath = env.Join("game");
  env.Write("game/version_map.txt", R"({"version": "1020304_15_7", "list": {}})");
  ctx.ReadLocalGameVersion();
  EXPECT_EQ(ctx.versions.game, "1020304_15_7");
  EXPECT_EQ(ctx.versions.remoteGame, "1020304_15_7");
  EXPECT_EQ(ctx.versions.gameDisplay, "1.2.3.4.7.15");

  env.Write("game/version_map.txt", "not json");
  ctx.ReadLocalGameVersion();
  EXPECT_EQ(ctx.versions.game, "");
  EXPECT_EQ(ctx.versions.remoteGame, "");
  EXPECT_EQ(ctx.versions.gameDisplay, "");
}

}  // namespace
}  // namespace kvx::context
