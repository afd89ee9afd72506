/*
 * Runs the context's worker startup and shutdown against files in the fixture's folder.
 * WorkerStartup calls the initDownloader hook, resets the flow flags, empties the version maps and
 * reads versions and pre-download folders from disk. WorkerShutdown calls the stop hook, destroys
 * both owned states and empties the maps again. RecordingState counts into a StateLog outside the
 * context, so the counts stay readable after the context has deleted the state.
 */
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
  // Not owned. The log must outlive this object, because the destructor still writes to it.
  StateLog* log_;
};

TEST_F(ContextTest, WorkerStartupResetsFlagsAndEmptiesEveryVersionMap) {
  int inits = 0;
  ctx_.hooks.initDownloader = [&] { ++inits; };
  ctx_.flow.MarkLauncherWaiting();
  ctx_.flow.MarkBrowserRuntimeWaiting();
  ctx_.flow.MarkFontsWaiting();
  // The prompt is taken before startup, so finding it due afterwards shows that startup arms it
  // again.
  ASSERT_TRUE(ctx_.flow.TakeRestartPrompt());
  ctx_.flow.SetSkinPackageChange(SkinPackageChange::kRemoved);
  ctx_.flow.MarkLanguageChanged();
  ctx_.flow.SetLaunchAfter(true);
  for (VersionSlot slot : kAllVersionSlots) ctx_.versionMaps[slot]["a.bin"] = {"00", 1};

  ctx_.WorkerStartup();

  EXPECT_EQ(inits, 1);
  EXPECT_FALSE(ctx_.flow.launcherWaiting());
  EXPECT_FALSE(ctx_.flow.browserRuntimeWaiting());
  EXPECT_FALSE(ctx_.flow.fontsWaiting());
  EXPECT_TRUE(ctx_.flow.restartPromptDue());
  EXPECT_EQ(ctx_.flow.skinPackageChange(), SkinPackageChange::kNone);
  EXPECT_FALSE(ctx_.flow.languageChanged());
  EXPECT_FALSE(ctx_.flow.launchAfter());
  for (VersionSlot slot : kAllVersionSlots) {
    EXPECT_TRUE(ctx_.versionMaps[slot].empty()) << static_cast<int>(slot);
  }
}

TEST_F(ContextTest, WorkerStartupReadsVersionsAndPreDownloadFolders) {
  ctx_.settings.gamePath = env_.Join("game");
  env_.Write("launcher_version_map.txt", R"({"version": "2_0_1"})");
  // The game's version sits in the md5 field of the entry named "version", whereas the launcher's
  // file holds it as a plain string. The remote version starts out equal to this local one.
  env_.Write("game/version_map.txt", R"({"version": {"md5": "5_1_2", "size": 0}})");
  env_.Write("update/predownload/10078_0_0/a.bin", "x");
  // A folder counts whatever it holds, so this one is listed by its name, but the plain file
  // beside it is not.
  env_.Write("update/predownload/10079_0_0/.keep", "");
  env_.Write("update/predownload/stray.cfg", "not a folder");

  ctx_.WorkerStartup();

  EXPECT_EQ(ctx_.versions.launcher, "2_0_1");
  EXPECT_EQ(ctx_.versions.game, "5_1_2");
  EXPECT_EQ(ctx_.versions.remoteGame, "5_1_2");
  EXPECT_EQ(ctx_.versions.gameDisplay, "0.0.5.2.1");
  std::vector<std::string> folders = ctx_.preDownload.folders.Get();
  // Sorted because the order of a folder listing is not something to rely on.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"10078_0_0", "10079_0_0"}));
}

TEST_F(ContextTest, WorkerStartupWithoutFilesUsesDefaults) {
  ctx_.settings.gamePath = env_.Join("game");
  // Stale values show that startup replaces old results even when there is no file to read.
  ctx_.preDownload.folders.Get() = {"stale"};
  ctx_.versions.launcher = "stale";
  ctx_.WorkerStartup();
  EXPECT_EQ(ctx_.versions.launcher, "1.0.0");
  EXPECT_EQ(ctx_.versions.game, "");
  EXPECT_TRUE(ctx_.preDownload.folders.Get().empty());
}

TEST_F(ContextTest, WorkerShutdownStopsEverythingAndEmptiesTheVersionMaps) {
  int stops = 0;
  ctx_.hooks.stopDownloader = [&] { ++stops; };
  ctx_.WorkerStartup();
  ctx_.versionMaps[VersionSlot::kUpdateGame]["a.bin"] = {"00", 1};
  StateLog current, preDownload;
  ctx_.currentState = std::make_unique<RecordingState>(&current);
  ctx_.preDownloadMachine = std::make_unique<RecordingState>(&preDownload);

  ctx_.WorkerShutdown();

  EXPECT_EQ(stops, 1);
  EXPECT_EQ(current.exits, 1);
  EXPECT_EQ(current.deletes, 1);
  EXPECT_EQ(ctx_.currentState, nullptr);
  // For the pre-download machine the test checks deletion alone and leaves open whether Exit ran.
  EXPECT_EQ(preDownload.deletes, 1);
  EXPECT_EQ(ctx_.preDownloadMachine, nullptr);
  EXPECT_TRUE(ctx_.versionMaps.AllEmpty());

  ctx_.WorkerShutdown();  // nothing left to stop twice
  EXPECT_EQ(current.exits, 1);
}

TEST_F(ContextTest, SlotLookupReachesTheOneMapOfThatSlot) {
  versionmap::VersionMap& slot = ctx_.VersionMapSlot(VersionSlot::kRemoteGame);
  slot["x"] = {"11", 2};
  EXPECT_EQ(ctx_.versionMaps[VersionSlot::kRemoteGame].at("x").size, 2);
  // Comparing addresses proves that both lookups give the same map and not an equal copy.
  EXPECT_EQ(&ctx_.VersionMapSlot(VersionSlot::kRemoteGame), &slot);
  for (VersionSlot other : kAllVersionSlots) {
    if (other == VersionSlot::kRemoteGame) continue;
    EXPECT_TRUE(ctx_.versionMaps[other].empty()) << static_cast<int>(other);
  }
}

}  // namespace
}  // namespace kvx::context
