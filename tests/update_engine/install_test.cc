// Whole game runs: fresh installs, updates by patch and by whole file, the
// patch options, and a release identical to the installation.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "update/enter_game_state.h"
#include "versionmap/version_map.h"
#include "context/window_messages.h"
#include "update_engine/update_fixture.h"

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
  EXPECT_TRUE(env.Exists("game/version_map.txt"));
  EXPECT_FALSE(env.Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(env.Exists("launcher/update/apply_list.txt"));
  // The alias copy of the engine's resource file exists beside it.
  EXPECT_EQ(ReadGameFile("KORV_Data/Resources/unity default resources"),
            build.at("KORV_Data/Resources/unity_default_resources"));
  // A fresh install has no installed version: no patch list is asked for.
  for (const RequestRecord& request : server.Requests()) {
    EXPECT_EQ(request.path.find("patch_list.txt"), std::string::npos) << request.target;
  }
  // Nothing is left behind in the update folder but empty folders.
  EXPECT_EQ(UpdateFolderFiles(), std::vector<std::string>());
  EXPECT_FALSE(ui->Messages(LM_APPLY_PROGRESS).empty());
  EXPECT_TRUE(ui->boxes().empty());
}

TEST_F(InstallTest, ReleaseIdenticalToTheInstallationDownloadsNothing) {
  const BuildFiles build = SampleBuild(2);
  PublishGame("1_0_1", build);
  ServeGate();
  StartProcess().RunGame();
  ASSERT_TRUE(InstalledMatches(build));
  // A run that was cut short leaves a tmp map and an apply list behind.
  env.Write("game/tmp_version_map.txt", env.Read("game/version_map.txt"));
  versionmap::WriteApplyList(env.Join("launcher/update/apply_list.txt"), {"1_0_1", {"KORV"}});
  server.ResetCounters();

  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);

  for (const RequestRecord& request : server.Requests()) {
    EXPECT_TRUE(request.path == "get/urls" || request.path == "version_map.txt" ||
                request.path == "launcher_version_map.txt")
        << request.target;
  }
  EXPECT_FALSE(env.Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(env.Exists("launcher/update/apply_list.txt"));
  EXPECT_TRUE(InstalledMatches(build));
}

struct PatchCase {
  int patchOption;
  bool executableChanges;  // decides the suffix: ".patch" when KORV has a patch
  bool expectPatches;
  const char* suffix;
};

class PatchUpdateTest : public UpdateEngineTest,
                        public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchUpdateTest, UpdatesAnInstallationToTheNewRelease) {
  const PatchCase& param = GetParam();
  const BuildFiles v1 = SampleBuild(10);
  BuildFiles v2 = ChangedBuild(v1, 20);
  if (!param.executableChanges) v2["KORV"] = v1.at("KORV");
  PublishGame("1_0_1", v1);
  tools::GateAnswerOptions gate;
  gate.patch_option = param.patchOption;
  ServeGate(gate);
  StartProcess().RunGame();
  ASSERT_TRUE(InstalledMatches(v1));

  PublishGame("1_0_2", v2, {{env.Join("builds/1_0_1"), "1_0_1"}});
  server.ResetCounters();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);

  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_EQ(launcher.context.versions.game, "1_0_2");
  bool patchRequested = false;
  bool levelWhole = false;
  for (const RequestRecord& request : server.Requests()) {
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

INSTANTIATE_TEST_SUITE_P(
    Options, PatchUpdateTest,
    ::testing::Values(PatchCase{2, true, true, ".patch"}, PatchCase{2, false, true, ".qvdiff"},
                      PatchCase{1, true, true, ".patch"}, PatchCase{0, true, false, ".patch"}));

}  // namespace
}  // namespace kvx::test
