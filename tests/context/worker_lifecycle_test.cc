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

TEST_F(ContextTest, WorkerStartupResetsFlagsAndEmptiesEveryVersionMap) {
  int inits = 0;
  ctx.hooks.initDownloader = [&] { ++inits; };
  ctx.flow.MarkLauncherWaiting();
  ctx.flow.MarkBrowserRuntimeWaiting();
  ctx.flow.MarkFontsWaiting();
  ASSERT_TRUE(ctx.flow.TakeRestartPrompt());
  ctx.flow.SetSkinPackageChange(SkinPackageChange::kRemoved);
  ctx.flow.MarkLanguageChanged();
  ctx.flow.SetLaunchAfter(true);
  for (VersionSlot slot : kAllVersionSlots) ctx.versionMaps[slot]["a.bin"] = {"00", 1};

  ctx.WorkerStartup();

  EXPECT_EQ(inits, 1);
  EXPECT_FALSE(ctx.flow.launcherWaiting());
  EXPECT_FALSE(ctx.flow.browserRuntimeWaiting());
  EXPECT_FALSE(ctx.flow.fontsWaiting());
  EXPECT_TRUE(ctx.flow.restartPromptDue());
  EXPECT_EQ(ctx.flow.skinPackageChange(), SkinPackageChange::kNone);
  EXPECT_FALSE(ctx.flow.languageChanged());
  EXPECT_FALSE(ctx.flow.launchAfter());
  for (VersionSlot slot : kAllVersionSlots) {
    EXPECT_TRUE(ctx.versionMaps[slot].empty()) << static_cast<int>(slot);
  }
}

TEST_F(ContextTest, WorkerStartupReadsVersionsAndPreDownloadFolders) {
  ctx.settings.gamePath = env.Join("game");
  env.Write("launcher_version_map.txt", R"({"version": "2_0_1"})");
  env.Write("game/version_map.txt", R"({"version": {"md5": "5_1_2", "size": 0}})");
  env.Write("update/predownload/10078_0_0/a.bin", "x");
  env.Write("update/predownload/10079_0_0/.keep", "");
  env.Write("update/predownload/stray.cfg", "not a folder");

  ctx.WorkerStartup();

  EXPECT_EQ(ctx.versions.launcher, "2_0_1");
  EXPECT_EQ(ctx.versions.game, "5_1_2");
  EXPECT_EQ(ctx.versions.remoteGame, "5_1_2");
  EXPECT_EQ(ctx.versions.gameDisplay, "0.0.5.2.1");
  std::vector<std::string> folders = ctx.preDownload.folders;
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"10078_0_0", "10079_0_0"}));
}

TEST_F(ContextTest, WorkerStartupWithoutFilesUsesDefaults) {
  ctx.settings.gamePath = env.Join("game");
  ctx.preDownload.folders = {"stale"};
  ctx.versions.launcher = "stale";
  ctx.WorkerStartup();
  EXPECT_EQ(ctx.versions.launcher, "1.0.0");
  EXPECT_EQ(ctx.versions.game, "");
  EXPECT_TRUE(ctx.preDownload.folders.empty());
}

TEST_F(ContextTest, WorkerShutdownStopsEverythingAndEmptiesTheVersionMaps) {
  int stops = 0;
  ctx.hooks.stopDownloader = [&] { ++stops; };
  ctx.WorkerStartup();
  ctx.versionMaps[VersionSlot::kUpdateGame]["a.bin"] = {"00", 1};
  StateLog current, preDownload;
  ctx.currentState = std::make_unique<RecordingState>(&current);
  ctx.preDownloadMachine = std::make_unique<RecordingState>(&preDownload);

  ctx.WorkerShutdown();

  EXPECT_EQ(stops, 1);
  EXPECT_EQ(current.exits, 1);
  EXPECT_EQ(current.deletes, 1);
  EXPECT_EQ(ctx.currentState, nullptr);
  EXPECT_EQ(preDownload.deletes, 1);
  EXPECT_EQ(ctx.preDownloadMachine, nullptr);
  EXPECT_TRUE(ctx.versionMaps.AllEmpty());

  ctx.WorkerShutdown();  // nothing left to stop twice
  EXPECT_EQ(current.exits, 1);
}

TEST_F(ContextTest, SlotLookupReachesTheOneMapOfThatSlot) {
  versionmap::VersionMap& slot = ctx.VersionMapSlot(VersionSlot::kRemoteGame);
  slot["x"] = {"11", 2};
  EXPECT_EQ(ctx.versionMaps[VersionSlot::kRemoteGame].at("x").size, 2);
  EXPECT_EQ(&ctx.VersionMapSlot(VersionSlot::kRemoteGame), &slot);
  for (VersionSlot other : kAllVersionSlots) {
    if (other == VersionSlot::kRemoteGame) continue;
    EXPECT_TRUE(ctx.versionMaps[other].empty()) << static_cast<int>(other);
  }
}

}  // namespace
}  // namespace kvx::context
