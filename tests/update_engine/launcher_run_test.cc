// The launcher's own runs: files it can replace at once, files left for the
// self-replacement (its executable, the browser runtime, fonts) with their
// pending flags and path lists, the skin package, and the restart prompt.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "tools/release_builder.h"
#include "update/state_machine.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"
#include "versionmap/version_map.h"

namespace kvx::test {
namespace {

using update::StateKind;

class LauncherRunTest : public UpdateEngineTest {
 protected:
  void PublishLauncher(const std::string& version, const BuildFiles& files) {
    tools::LauncherReleaseRequest request;
    request.folder = WriteBuild("launcher-" + version, files);
    request.version = version;
    request.outRoot = env_.Join("releases/launcher-" + version);
    tools::ReleaseSummary summary;
    std::string error;
    ASSERT_TRUE(tools::BuildLauncherRelease(request, {}, &summary, &error)) << error;
    ServeFolder(request.outRoot);
  }

  static BuildFiles LauncherBuild() {
    return {{"launcher", "new launcher"},     {"cef/libcef.so", "runtime"},
            {"cef/locales/en.pak", "locale"}, {"LomaN.ttf", "font"},
            {"resources.zip", "new skin"},    {"notes.txt", "notes"}};
  }
};

// A browser-runtime file that an earlier replacement could not put in place
// is still owed after the next start and after the next launcher update:
// the list keeps it beside the new files and the replacement is due.
TEST_F(LauncherRunTest, RuntimeFilesAnEarlierReplacementLeftStayOwed) {
  env_.Write("launcher/launcher", "old launcher");
  env_.Write("launcher/update/cef/old.pak", "left over");
  versionmap::WritePathList(env_.Join("launcher/update/cef_update.txt"), {"cef/old.pak"});
  ServeGate();
  LauncherProcess& first = StartProcess();
  EXPECT_TRUE(first.context.flow.browserRuntimeWaiting());
  EndProcess();

  PublishLauncher("1.0.1", LauncherBuild());
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_TRUE(launcher.context.flow.browserRuntimeWaiting());
  std::vector<std::string> list;
  ASSERT_TRUE(versionmap::ReadPathList(env_.Join("launcher/update/cef_update.txt"), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"cef/old.pak", "cef/libcef.so", "cef/locales/en.pak"}));
}

TEST_F(LauncherRunTest, LeavesLockedFilesForTheSelfReplacementAndPlacesTheRest) {
  env_.Write("launcher/launcher", "old launcher");
  env_.Write("launcher/resources.zip", "old skin");
  PublishLauncher("1.0.1", LauncherBuild());
  ServeGate();
  bool restarted = false;
  LauncherProcess& launcher = StartProcess();
  launcher.services->hooks.restartLauncherNow = [&] { restarted = true; };
  launcher.context.flow.SetLaunchAfter(true);

  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);

  context::LauncherContext& ctx = launcher.context;
  EXPECT_TRUE(ctx.flow.launcherWaiting());
  EXPECT_TRUE(ctx.flow.browserRuntimeWaiting());
  EXPECT_TRUE(ctx.flow.fontsWaiting());
  EXPECT_EQ(env_.Read("launcher/notes.txt"), "notes");
  EXPECT_EQ(env_.Read("launcher/resources.zip"), "new skin");
  EXPECT_EQ(env_.Read("launcher/launcher"), "old launcher");
  EXPECT_EQ(env_.Read("launcher/update/launcher"), "new launcher");
  EXPECT_EQ(env_.Read("launcher/update/cef/libcef.so"), "runtime");
  EXPECT_FALSE(env_.Exists("launcher/cef/libcef.so"));
  std::vector<std::string> list;
  ASSERT_TRUE(versionmap::ReadPathList(env_.Join("launcher/update/cef_update.txt"), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"cef/libcef.so", "cef/locales/en.pak"}));
  ASSERT_TRUE(versionmap::ReadPathList(env_.Join("launcher/update/font_update.txt"), &list));
  EXPECT_EQ(list, std::vector<std::string>{"LomaN.ttf"});
  // The replaced skin package was reloaded before going idle.
  EXPECT_EQ(ui_->reloads(), 1);
  EXPECT_EQ(ctx.flow.skinPackageChange(), context::SkinPackageChange::kNone);
  EXPECT_EQ(ctx.versions.launcher, "1.0.1");
  EXPECT_FALSE(env_.Exists("launcher/tmp_launcher_version_map.txt"));

  // The restart prompt instead of a game start.
  EXPECT_FALSE(ui_->EventsOf<context::ShowWindowRequested>().empty());
  EXPECT_TRUE(ui_->EventsOf<context::HideWindowRequested>().empty());
  ASSERT_EQ(ui_->boxes().size(), 1u);
  const context::MessageBoxRequest& prompt = ui_->boxes()[0];
  EXPECT_EQ(prompt.title.id, "STRING_UPDATE_NOTICE");
  EXPECT_EQ(prompt.content.id, "STRING_UPDATE_LAUNCHER");
  EXPECT_EQ(prompt.yesButton.id, "STRING_CONFIRM");
  EXPECT_EQ(prompt.noButton.id, "STRING_CANCEL");
  EXPECT_FALSE(ctx.flow.restartPromptDue());
  prompt.done(0);
  EXPECT_FALSE(restarted);
  prompt.done(1);
  EXPECT_TRUE(restarted);

  // The running executable is still the old one, so the next check plans
  // the launcher again and announces it again; the other files are current.
  server_.ResetCounters();
  update::RestartUpdateFlow(*launcher.services);
  launcher.Tick();
  EXPECT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  ASSERT_EQ(ui_->boxes().size(), 2u);
  EXPECT_EQ(ui_->boxes()[1].content.id, "STRING_UPDATE_LAUNCHER");
  for (const RequestRecord& request : server_.Requests()) {
    EXPECT_NE(request.path, "notes.txt");
    EXPECT_NE(request.path, "cef/libcef.so");
  }
}

TEST_F(LauncherRunTest, ForcedUpdatePromptHasOnlyTheConfirmButton) {
  PublishLauncher("1.0.1", {{"launcher", "new launcher"}});
  tools::GateAnswerOptions gate;
  gate.forceUpdateLauncher = "1";
  ServeGate(gate);
  bool restarted = false;
  LauncherProcess& launcher = StartProcess();
  launcher.services->hooks.restartLauncherNow = [&] { restarted = true; };
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_TRUE(launcher.context.flow.forceLauncherUpdate());
  ASSERT_EQ(ui_->boxes().size(), 1u);
  EXPECT_TRUE(ui_->boxes()[0].noButton.empty());
  ui_->boxes()[0].done(0);  // closing the box restarts too
  EXPECT_TRUE(restarted);
}

TEST_F(LauncherRunTest, ReleaseWithoutTheSkinPackageRemovesIt) {
  env_.Write("launcher/resources.zip", "old skin");
  PublishLauncher("1.0.1", {{"notes.txt", "notes"}});
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_FALSE(env_.Exists("launcher/resources.zip"));
  EXPECT_EQ(ui_->reloads(), 1);
  EXPECT_EQ(launcher.context.flow.skinPackageChange(), context::SkinPackageChange::kNone);
  EXPECT_FALSE(launcher.context.flow.launcherWaiting());
  EXPECT_TRUE(ui_->boxes().empty());
}

TEST_F(LauncherRunTest, CurrentLauncherOnlyHashesItsExecutable) {
  PublishLauncher("1.0.1", {{"launcher", "same launcher"}, {"resources.zip", "skin"}});
  ServeGate();
  env_.Write("launcher/launcher", "same launcher");
  env_.Write("launcher/resources.zip", "skin");
  ASSERT_EQ(StartProcess().RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_EQ(process_->context.versions.launcher, "1.0.1");
  EndProcess();

  // The installed map now names both files; a changed executable is found
  // by its real digest although the map still has the old one.
  env_.Write("launcher/launcher", "tampered launcher");
  server_.ResetCounters();
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_TRUE(launcher.context.flow.launcherWaiting());
  EXPECT_EQ(env_.Read("launcher/update/launcher"), "same launcher");
  EXPECT_TRUE(ui_->EventsOf<context::ApplyProgress>().size() >= 1u);
}

// A path list or the launcher's map that cannot be written (a non-empty
// folder stands where it goes): the run fails, silently like every launcher
// failure, and the launcher map stays old so that the next start plans the
// update again. A lost path list would otherwise drop the browser-runtime
// or font update for good.
struct LauncherBlockedWrite {
  const char* name;
  const char* blocked;  // below the test folder
  // The pending flags afterwards: no flag may claim a list that is not there.
  bool cefPending;
  bool fontPending;
};

void PrintTo(const LauncherBlockedWrite& param, std::ostream* out) { *out << param.name; }

class LauncherBlockedWriteTest : public LauncherRunTest,
                                 public ::testing::WithParamInterface<LauncherBlockedWrite> {};

TEST_P(LauncherBlockedWriteTest, FailsTheRunAndKeepsTheOldMap) {
  const std::string blocked = GetParam().blocked;
  env_.Write(blocked + "/keep", "x");
  PublishLauncher("1.0.1", LauncherBuild());
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  // The launcher applies everything on entering the apply state.
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.CurrentKind() == StateKind::kApplyUpdate; }));
  const update::State& apply = *launcher.Current();
  EXPECT_EQ(apply.result, update::StateResult::kFailed);
  EXPECT_EQ(apply.errorText, "Apply Failed");
  std::string detail = " ";
  detail += env_.Join(blocked);
  detail += ' ';
  EXPECT_EQ(apply.errorDetail, detail);

  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  EXPECT_EQ(launcher.context.versions.launcher, "1.0.0");
  EXPECT_TRUE(env_.Exists("launcher/tmp_launcher_version_map.txt"));
  EXPECT_EQ(launcher.context.flow.browserRuntimeWaiting(), GetParam().cefPending);
  EXPECT_EQ(launcher.context.flow.fontsWaiting(), GetParam().fontPending);
  EXPECT_EQ(base::FileExists(env_.Join("launcher/update/cef_update.txt")), GetParam().cefPending);
  EXPECT_EQ(base::FileExists(env_.Join("launcher/update/font_update.txt")), GetParam().fontPending);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LauncherBlockedWriteTest,
    ::testing::Values(
        LauncherBlockedWrite{"BrowserRuntimeList", "launcher/update/cef_update.txt", false, false},
        LauncherBlockedWrite{"FontList", "launcher/update/font_update.txt", true, false},
        LauncherBlockedWrite{"LauncherMap", "launcher/launcher_version_map.txt", true, true}),
    [](const ::testing::TestParamInfo<LauncherBlockedWrite>& param) { return param.param.name; });

TEST_F(LauncherRunTest, GameReleaseShippingTheLauncherNeverAppliesItToTheGame) {
  const BuildFiles build = {{"KORV", "game"}, {"launcher", "launcher in the game"}};
  PublishGame("1_0_1", build);
  ServeGate();
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_EQ(ReadGameFile("KORV"), "game");
  EXPECT_FALSE(env_.Exists("game/launcher"));
}

}  // namespace
}  // namespace kvx::test
