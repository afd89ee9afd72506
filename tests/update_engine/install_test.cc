// Whole game runs: fresh installs, updates by patch and by whole file, the
// patch options, and a release identical to the installation.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "update/enter_game_state.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"
#include "versionmap/version_map.h"

namespace kvx::test {
namespace {

using update::StateKind;

class InstallTest : public UpdateEngineTest {};

TEST_F(InstallTest, FreshInstallPutsEveryFileInPlaceAndPromotesTheMap) {
  const BuildFiles build = SampleBuild(1);
  PublishGame("1_0_1", build);
  ServeGate();
  LauncherProcess& launcher = StartProcess();

  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);

  EXPECT_TRUE(InstalledMatches(build));
  EXPECT_EQ(launcher.context.versions.game, "1_0_1");
  EXPECT_TRUE(env_.Exists("game/version_map.txt"));
  EXPECT_FALSE(env_.Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(env_.Exists("launcher/update/apply_list.txt"));
  // The alias copy of the engine's resource file exists beside it.
  EXPECT_EQ(ReadGameFile("KORV_Data/Resources/unity default resources"),
            build.at("KORV_Data/Resources/unity_default_resources"));
  // A fresh install has no installed version: no patch list is asked for.
  for (const RequestRecord& request : server_.Requests()) {
    EXPECT_EQ(request.path.find("patch_list.txt"), std::string::npos) << request.target;
  }
  // Nothing is left behind in the update folder but empty folders.
  EXPECT_EQ(UpdateFolderFiles(), std::vector<std::string>());
  EXPECT_FALSE(ui_->EventsOf<context::ApplyProgress>().empty());
  EXPECT_TRUE(ui_->boxes().empty());
}

TEST_F(InstallTest, LateLauncherMapIsNotTakenForTheGameMap) {
  // The launcher's check is still waiting for its release map when the
  // player starts a game run, whose own map takes longer still.
  const BuildFiles build = SampleBuild(3);
  PublishGame("1_0_1", build);
  ServeGate();
  server_.AddFile("launcher_version_map.txt", FlatMapText({{"notes.txt", "notes"}}, "1.0.1"));
  server_.SetResponseDelay("launcher_version_map.txt", std::chrono::milliseconds(800));
  server_.SetResponseDelay("version_map.txt", std::chrono::milliseconds(1600));
  LauncherProcess& launcher = StartProcess();
  ASSERT_TRUE(launcher.TickUntil([&] {
    return launcher.CurrentKind() == StateKind::kRequestRemote &&
           launcher.Current()->target == update::kLauncherTarget;
  }));
  update::StartRun(*launcher.services, false);

  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
  EXPECT_FALSE(env_.Exists("game/notes.txt"));
  EXPECT_EQ(launcher.context.versions.game, "1_0_1");
}

// An interrupted install continues by itself as the window opens, before
// the worker's first beat. The launcher's own check still comes first; the
// game run follows when the window asks again, and the game is not started
// from a half-done installation in between.
TEST_F(InstallTest, GameRunAskedBeforeTheFirstBeatWaitsForTheSelfCheck) {
  const BuildFiles build = SampleBuild(2);
  PublishGame("1_0_1", build);
  ServeGate();
  server_.AddFile("launcher_version_map.txt", FlatMapText({}, "1.0.0"));
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  env_.Write("game/tmp_version_map.txt", env_.Read("game/version_map.txt"));
  server_.ResetCounters();

  LauncherProcess& launcher = StartProcess();
  update::StartRun(*launcher.services, true);
  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  int launcherMaps = 0;
  for (const RequestRecord& request : server_.Requests()) {
    if (request.path == "launcher_version_map.txt") ++launcherMaps;
  }
  EXPECT_EQ(launcherMaps, 1);
  EXPECT_FALSE(launcher.context.flow.launchAfter());
  EXPECT_TRUE(env_.Exists("game/tmp_version_map.txt"));

  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  EXPECT_FALSE(env_.Exists("game/tmp_version_map.txt"));
  EXPECT_TRUE(InstalledMatches(build));
}

TEST_F(InstallTest, ReleaseIdenticalToTheInstallationDownloadsNothing) {
  const BuildFiles build = SampleBuild(2);
  PublishGame("1_0_1", build);
  ServeGate();
  StartProcess().RunGame();
  ASSERT_TRUE(InstalledMatches(build));
  // A run that was cut short leaves a tmp map and an apply list behind.
  env_.Write("game/tmp_version_map.txt", env_.Read("game/version_map.txt"));
  versionmap::WriteApplyList(env_.Join("launcher/update/apply_list.txt"), {"1_0_1", {"KORV"}});
  server_.ResetCounters();

  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);

  for (const RequestRecord& request : server_.Requests()) {
    EXPECT_TRUE(request.path == "get/urls" || request.path == "version_map.txt" ||
                request.path == "launcher_version_map.txt")
        << request.target;
  }
  EXPECT_FALSE(env_.Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(env_.Exists("launcher/update/apply_list.txt"));
  EXPECT_TRUE(InstalledMatches(build));
}

// Names as games ship them (spaces, '#', '%', '+', non-ASCII letters):
// installed, then updated by patch.
TEST_F(InstallTest, ReleasePathsWithAnyCharacterInstallAndUpdateByPatch) {
  const std::string odd[] = {"space dir/x y.bin", "données/niveau #1 50%+&;=.bin",
                             "资源/关卡 1.dat"};
  BuildFiles v1 = SampleBuild(30);
  for (size_t i = 0; i < std::size(odd); ++i) v1[odd[i]] = MakeContent(200000, 40 + i);
  PublishGame("1_0_1", v1);
  ServeGate();
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  ASSERT_TRUE(InstalledMatches(v1));

  BuildFiles v2 = v1;
  v2["KORV"] += "changed";
  for (const std::string& name : odd) v2[name].replace(1000, 5, "edit!");
  PublishGame("1_0_2", v2, {{env_.Join("builds/1_0_1"), "1_0_1"}});
  server_.ResetCounters();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  std::set<std::string> requested;
  for (const RequestRecord& request : server_.Requests()) requested.insert(request.path);
  for (const std::string& name : odd) {
    EXPECT_EQ(requested.count("patchs/1_0_1/" + name + ".patch"), 1u) << name;
    EXPECT_EQ(requested.count(name), 0u) << name;
  }
}

struct PatchCase {
  int patchOption;
  bool executableChanges;  // decides the suffix: ".patch" when KORV has a patch
  bool expectPatches;
  const char* suffix;
};

class PatchUpdateTest : public UpdateEngineTest, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchUpdateTest, UpdatesAnInstallationToTheNewRelease) {
  const PatchCase& param = GetParam();
  const BuildFiles v1 = SampleBuild(10);
  BuildFiles v2 = ChangedBuild(v1, 20);
  if (!param.executableChanges) v2["KORV"] = v1.at("KORV");
  PublishGame("1_0_1", v1);
  tools::GateAnswerOptions gate;
  gate.patchOption = param.patchOption;
  ServeGate(gate);
  StartProcess().RunGame();
  ASSERT_TRUE(InstalledMatches(v1));

  PublishGame("1_0_2", v2, {{env_.Join("builds/1_0_1"), "1_0_1"}});
  server_.ResetCounters();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);

  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_EQ(launcher.context.versions.game, "1_0_2");
  bool patchRequested = false;
  bool levelWhole = false;
  for (const RequestRecord& request : server_.Requests()) {
    if (request.path == "patchs/1_0_1/KORV_Data/level0" + std::string(param.suffix)) {
      patchRequested = true;
    }
    if (request.path == "KORV_Data/level0") levelWhole = true;
  }
  EXPECT_EQ(patchRequested, param.expectPatches);
  EXPECT_EQ(levelWhole, !param.expectPatches);
  if (param.expectPatches) {
    EXPECT_EQ(launcher.services->patchSuffix, param.suffix);
  }
  // Applied patches are deleted with the downloaded files.
  EXPECT_EQ(UpdateFolderFiles(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Options, PatchUpdateTest,
                         ::testing::Values(PatchCase{2, true, true, ".patch"},
                                           PatchCase{2, false, true, ".qvdiff"},
                                           PatchCase{1, true, true, ".patch"},
                                           PatchCase{0, true, false, ".patch"}));

}  // namespace
}  // namespace kvx::test
