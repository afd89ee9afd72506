#include <gtest/gtest.h>

#include <algorithm>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

struct StateLog {
  int exits = 0;
  int deletes = 0;
};

class RecordingState : public WorkerOwnedState {
 public:
  explicit RecordingState(StateLog* log) : log_(log) {}
  ~RecordingState() override { ++log_->deletes; }
  void Exit() override { ++log_->exits; }

 private:
  StateLog* log_;
};

std::vector<std::string> SlotKeys(const LauncherContext& ctx) {
  std::vector<std::string> keys;
  for (const auto& [key, map] : ctx.versionMaps) keys.push_back(key);
  return keys;
}

TEST_F(ContextTest, WorkerStartupResetsFlagsAndCreatesTheTwelveSlots) {
  int inits = 0;
  ctx.hooks.initDownloader = [&] { ++inits; };
  ctx.launcherUpdatePending = true;
  ctx.cefUpdatePending = true;
  ctx.fontUpdatePending = true;
  ctx.launcherPromptPending = false;
  ctx.resourcesStatus = -1;
  ctx.languageChanged = true;
  ctx.launchAfter = true;
  ctx.versionMaps[versionmap::VersionKeys::kLocalGame]["a.bin"] = {"00", 1};

  ctx.WorkerStartup();

  EXPECT_EQ(inits, 1);
  EXPECT_FALSE(ctx.launcherUpdatePending);
  EXPECT_FALSE(ctx.cefUpdatePending);
  EXPECT_FALSE(ctx.fontUpdatePending);
  EXPECT_TRUE(ctx.launcherPromptPending);
  EXPECT_EQ(ctx.resourcesStatus, 0);
  EXPECT_FALSE(ctx.languageChanged);
  EXPECT_FALSE(ctx.launchAfter);
  std::vector<std::string> expected(std::begin(versionmap::VersionKeys::kAll),
                                    std::end(versionmap::VersionKeys::kAll));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SlotKeys(ctx), expected);
  for (const auto& [key, map] : ctx.versionMaps) EXPECT_TRUE(map.empty()) << key;
}

TEST_F(ContextTest, WorkerStartupReadsVersionsAndPreDownloadFolders) {
  ctx.settings.gamePath = env.Join("game");
  env.Write("launcher_version_map.txt", R"({"version": "2_0_1"})");
  env.Write("game/version_map.txt", R"({"version": {"md5": "5_1_2", "size": 0}})");
  env.Write("update/predownload/10078_0_0/a.bin", "x");
  env.Write("update/predownload/10079_0_0/.keep", "");
  env.Write("update/predownload/stray.cfg", "not a folder");

  ctx.WorkerStartup();

  EXPECT_EQ(ctx.launcherVersion, "2_0_1");
  EXPECT_EQ(ctx.gameVersion, "5_1_2");
  EXPECT_EQ(ctx.remoteGameVersion, "5_1_2");
  EXPECT_EQ(ctx.gameVersionDisplay, "0.0.5.2.1");
  std::vector<std::string> folders = ctx.preDownloadFolders;
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"10078_0_0", "10079_0_0"}));
}

TEST_F(ContextTest, WorkerStartupWithoutFilesUsesDefaults) {
  ctx.settings.gamePath = env.Join("game");
  ctx.preDownloadFolders = {"stale"};
  ctx.launcherVersion = "stale";
  ctx.WorkerStartup();
  EXPECT_EQ(ctx.launcherVersion, "1.0.0");
  EXPECT_EQ(ctx.gameVersion, "");
  EXPECT_TRUE(ctx.preDownloadFolders.empty());
}

TEST_F(ContextTest, WorkerShutdownStopsEverythingAndRemovesTheSlots) {
  int stops = 0;
  ctx.hooks.stopDownloader = [&] { ++stops; };
  ctx.WorkerStartup();
  StateLog current, preDownload;
  ctx.currentState = std::make_unique<RecordingState>(&current);
  ctx.preDownload = std::make_unique<RecordingState>(&preDownload);

  ctx.WorkerShutdown();

  EXPECT_EQ(stops, 1);
  EXPECT_EQ(current.exits, 1);
  EXPECT_EQ(current.deletes, 1);
  EXPECT_EQ(ctx.currentState, nullptr);
  EXPECT_EQ(preDownload.deletes, 1);
  EXPECT_EQ(ctx.preDownload, nullptr);
  EXPECT_TRUE(ctx.versionMaps.empty());

  ctx.WorkerShutdown();  // nothing left to stop twice
  EXPECT_EQ(current.exits, 1);
}

TEST_F(ContextTest, SlotLookupCreatesAMissingSlot) {
  versionmap::VersionMap& slot = ctx.VersionMapSlot("_remote_game_version_");
  slot["x"] = {"11", 2};
  EXPECT_EQ(ctx.versionMaps.at("_remote_game_version_").at("x").size, 2);
  EXPECT_EQ(&ctx.VersionMapSlot("_remote_game_version_"), &slot);
}

}  // namespace
}  // namespace kvx::context
