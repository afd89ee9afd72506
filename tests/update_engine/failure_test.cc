// How runs fail: every failure text, the error box, and the launcher's own
// runs that end silently.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "base/file_util.h"
#include "base/string_util.h"
#include "context/window_messages.h"
#include "update/exception_state.h"
#include "update/prepare_state.h"
#include "update/state_machine.h"
#include "update/update_error.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

class FailureTest : public UpdateEngineTest {
 protected:
  // Runs the launcher check and a game run; the run must fail.
  const update::State& RunToFailure() {
    LauncherProcess& launcher = StartProcess();
    EXPECT_EQ(launcher.RunGame(), StateKind::kException);
    return *launcher.Current();
  }
};

TEST_F(FailureTest, UnreachableGateShowsRequestFailedWithRetry) {
  PublishGame("1_0_1", SampleBuild(1));
  ServeGate();
  server_.SetFault("gate", Fault::kServerError);
  const update::State& failed = RunToFailure();

  EXPECT_EQ(failed.errorCode, -2);
  EXPECT_EQ(failed.errorText, "Request Failed:500");
  EXPECT_TRUE(base::StartsWith(failed.errorDetail, server_.BaseUrl("gate") + "get/urls?key="));
  EXPECT_TRUE(process_->context.flow.stateFailed());
  ASSERT_EQ(ui_->boxes().size(), 1u);
  const context::MessageBoxRequest& box = ui_->boxes()[0];
  EXPECT_EQ(box.title.id, "STRING_ERROR_NOTICE");
  EXPECT_EQ(box.content.id, "STRING_ERROR_UPDATE");
  EXPECT_EQ(box.noButton.id, "STRING_CANCEL");
  EXPECT_EQ(box.yesButton.id, "STRING_ERROR_RETRY");
  EXPECT_EQ(box.detail.literal, "-2\nRequest Failed:500(" + failed.errorDetail + ")");
  ASSERT_EQ(process_->reports.size(), 1u);
  EXPECT_EQ(process_->reports[0].first, "exception");
  EXPECT_EQ(process_->reports[0].second, box.detail.literal);

  // Retry once the gate answers again: the whole run starts over and
  // succeeds, launching the game afterwards.
  server_.SetFault("gate", Fault::kNone);
  box.done(1);
  EXPECT_TRUE(process_->context.flow.launchAfter());
  process_->Tick();  // runs the posted change to a new game run
  EXPECT_NE(process_->CurrentKind(), StateKind::kException);
  EXPECT_EQ(process_->RunToRest(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(SampleBuild(1)));
  EXPECT_FALSE(process_->context.flow.stateFailed());
}

TEST_F(FailureTest, CancelLeavesTheFailureCurrent) {
  ServeGate();
  server_.SetFault("gate", Fault::kNotFound);
  RunToFailure();
  ui_->boxes()[0].done(0);
  for (int i = 0; i < 20; ++i) process_->Tick();
  EXPECT_EQ(process_->CurrentKind(), StateKind::kException);
}

TEST_F(FailureTest, GateAnswerWithoutAddressesIsInvalidDlcAddr) {
  // 128 bytes stay in the detail; 129 go to exception/response.txt.
  for (size_t length : {128u, 129u}) {
    const std::string head = "{\"Others\":\"x\",\"pad\":\"";
    const std::string answer = head + std::string(length - head.size() - 2, 'a') + "\"}";
    ASSERT_EQ(answer.size(), length);
    server_.AddFile("get/urls", answer);
    const update::State& failed = RunToFailure();
    EXPECT_EQ(failed.errorCode, 0);
    EXPECT_EQ(failed.errorText, "Invalid DlcAddr");
    if (length == 128) {
      EXPECT_EQ(failed.errorDetail, answer);
      EXPECT_FALSE(env_.Exists("launcher/exception/response.txt"));
    } else {
      EXPECT_EQ(failed.errorDetail,
                "The information has been saved to file:exception/response.txt");
      EXPECT_EQ(env_.Read("launcher/exception/response.txt"), answer);
    }
  }
}

TEST_F(FailureTest, GateAnswerThatIsNotJsonIsParseFailed) {
  // The engine hands over only JSON, so the handler is fed directly.
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  update::PrepareState prepare(*launcher.services, update::kGameTarget);
  const std::string answer = "<html>gateway timeout</html>";
  prepare.OnMemoryDownloaded(0, "get/urls", answer.data(), answer.size(), "");
  EXPECT_EQ(prepare.result, update::StateResult::kFailed);
  EXPECT_TRUE(base::StartsWith(prepare.errorText, "Parse Failed:")) << prepare.errorText;
  EXPECT_GT(prepare.errorText.size(), std::string("Parse Failed:").size());
  EXPECT_EQ(prepare.errorDetail, answer);
}

TEST_F(FailureTest, MissingReleaseMapIsRequestFailed) {
  ServeGate();
  server_.AddFile("version_map.txt", "gone", 404);
  const update::State& failed = RunToFailure();
  EXPECT_EQ(failed.errorText, "Request Failed:404");
  EXPECT_EQ(failed.errorDetail, CdnUrl() + "version_map.txt");
}

TEST_F(FailureTest, BrokenReleaseMapIsLoadFailed) {
  ServeGate();
  const std::string map = "{\"KORV\": 1}";
  server_.AddFile("version_map.txt", map);
  const update::State& failed = RunToFailure();
  EXPECT_TRUE(base::StartsWith(failed.errorText, "Load Failed:")) << failed.errorText;
  EXPECT_EQ(failed.errorDetail, map);
  EXPECT_FALSE(env_.Exists("game/tmp_version_map.txt"));
}

// A size no file can have ends the run with the map's load failure; the
// run never waits on a download that cannot be planned.
TEST_F(FailureTest, ImpossibleSizeInTheReleaseMapIsLoadFailed) {
  for (const char* size : {"4611686018427387904", "9223372036821221376"}) {
    ServeGate();
    const std::string map = std::string(R"({"version": {"md5": "1_0_1", "size": 0},)") +
                            R"("KORV": {"md5": "900150983cd24fb0d6963f7d28e17f72", "size": )" +
                            size + "}}";
    server_.AddFile("version_map.txt", map);
    server_.AddFile("KORV", "abc");
    const update::State& failed = RunToFailure();
    EXPECT_TRUE(base::StartsWith(failed.errorText, "Load Failed:")) << failed.errorText;
    EXPECT_NE(failed.errorText.find("KORV"), std::string::npos) << failed.errorText;
    EXPECT_FALSE(env_.Exists("game/tmp_version_map.txt"));
    EXPECT_FALSE(env_.Exists("game/KORV"));
    EndProcess();
  }
}

TEST_F(FailureTest, FileMissingOnTheServerFailsWithTheEngineResult) {
  BuildFiles build = SampleBuild(3);
  PublishGame("1_0_1", build);
  ServeGate();
  server_.AddFile("data/small.txt", "gone", 404);
  const update::State& failed = RunToFailure();
  EXPECT_LT(failed.errorCode, 0);
  EXPECT_FALSE(failed.errorText.empty());
  EXPECT_EQ(failed.errorDetail, "data/small.txt");
  // Nothing was applied: the installation is untouched.
  EXPECT_FALSE(env_.Exists("game/KORV"));
}

TEST_F(FailureTest, FilesThatCannotBePlacedAreApplyFailed) {
  const BuildFiles build = {{"a", "file a"}, {"b/c", "file c"}, {"d", "file d"}};
  PublishGame("1_0_1", build);
  ServeGate();
  // A folder where a file must go cannot be replaced by it.
  env_.Write("game/a/keep", "x");
  env_.Write("game/b/c/keep", "x");
  const update::State& failed = RunToFailure();
  EXPECT_EQ(failed.errorText, "Apply Failed");
  EXPECT_EQ(failed.errorDetail, " a b/c ");
  EXPECT_EQ(ReadGameFile("d"), "file d");
  // The map is not promoted; the next run plans the failed files again.
  EXPECT_FALSE(env_.Exists("game/version_map.txt"));
  EXPECT_TRUE(env_.Exists("game/tmp_version_map.txt"));
}

// A file the apply step itself writes cannot be written: a non-empty folder
// stands where it goes (permission bits do not stop root). The run must not
// report success: the player would be told the update is applied while the
// next start finds it unfinished.
// The detail of "Apply Failed": each entry between spaces.
std::string FailureDetail(const std::string& entry) {
  std::string detail = " ";
  detail += entry;
  detail += ' ';
  return detail;
}

struct BlockedWrite {
  const char* name;
  const char* blocked;  // the file that cannot be written, below the test folder
};

void PrintTo(const BlockedWrite& param, std::ostream* out) { *out << param.name; }

class BlockedWriteTest : public FailureTest, public ::testing::WithParamInterface<BlockedWrite> {};

TEST_P(BlockedWriteTest, IsApplyFailedNamingTheFile) {
  const BuildFiles build = SampleBuild(6);
  PublishGame("1_0_1", build);
  ServeGate();
  env_.Write(std::string(GetParam().blocked) + "/keep", "x");
  const update::State& failed = RunToFailure();
  EXPECT_EQ(failed.errorText, "Apply Failed");
  EXPECT_EQ(failed.errorDetail, FailureDetail(env_.Join(GetParam().blocked)));
  // The files themselves are in place, but the release map is not promoted:
  // the next run plans the update again.
  EXPECT_TRUE(InstalledMatches(build));
  EXPECT_TRUE(env_.Exists("game/tmp_version_map.txt"));
  EXPECT_NE(process_->context.versions.game, "1_0_1");
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlockedWriteTest,
    ::testing::Values(BlockedWrite{"ApplyList", "launcher/update/apply_list.txt"},
                      BlockedWrite{"InstalledMap", "game/version_map.txt"}),
    [](const ::testing::TestParamInfo<BlockedWrite>& param) { return param.param.name; });

// Lowers the file size limit to 0 for its lifetime: every write that would
// grow a file fails with EFBIG, as on a full disk (root included).
class ScopedFullDisk {
 public:
  ScopedFullDisk() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = saved_;
    full.rlim_cur = 0;
    active_ = setrlimit(RLIMIT_FSIZE, &full) == 0;
  }
  ~ScopedFullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  bool active() const { return active_; }

 private:
  struct rlimit saved_ {};
  void (*previous_)(int) = SIG_DFL;
  bool active_ = false;
};

TEST_F(FailureTest, DiskFullWhileApplyingIsApplyFailed) {
  const BuildFiles build = SampleBuild(7);
  PublishGame("1_0_1", build);
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  launcher.RunLauncherCheck();
  update::StartRun(*launcher.services, false);
  ASSERT_TRUE(
      launcher.TickUntil([&] { return launcher.CurrentKind() == StateKind::kApplyUpdate; }));
  {
    // Downloaded files are moved into place without writing; the apply list
    // is the first file that needs room.
    ScopedFullDisk full;
    ASSERT_TRUE(full.active());
    ASSERT_EQ(launcher.RunToRest(), StateKind::kException);
  }
  EXPECT_EQ(launcher.Current()->errorText, "Apply Failed");
  EXPECT_EQ(launcher.Current()->errorDetail,
            FailureDetail(env_.Join("launcher/update/apply_list.txt")));
  EXPECT_FALSE(env_.Exists("game/version_map.txt"));
  EXPECT_TRUE(env_.Exists("game/tmp_version_map.txt"));

  // With room again, Retry finishes the install.
  ASSERT_EQ(ui_->boxes().size(), 1u);
  ui_->boxes()[0].done(1);
  launcher.Tick();
  ASSERT_EQ(launcher.RunToRest(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
  EXPECT_EQ(launcher.context.versions.game, "1_0_1");
}

TEST_F(FailureTest, HostileReleasePathIsRefusedBeforeAnyFileIsWritten) {
  BuildFiles build = {{"KORV", "game"}, {"../outside.txt", "escaped"}};
  ServeGate();
  server_.AddFile("version_map.txt", FlatMapText(build, "1_0_1"));
  server_.AddFile("KORV", "game");
  server_.AddFile("../outside.txt", "escaped");
  const update::State& failed = RunToFailure();
  EXPECT_EQ(failed.errorText, "Invalid release path");
  EXPECT_EQ(failed.errorDetail, "../outside.txt");
  EXPECT_FALSE(env_.Exists("outside.txt"));
  EXPECT_FALSE(env_.Exists("launcher/outside.txt"));
  EXPECT_FALSE(env_.Exists("game/KORV"));
}

TEST_F(FailureTest, NoInstallFolderFailsBeforeTouchingAnyFile) {
  PublishGame("1_0_1", SampleBuild(4));
  ServeGate();
  LauncherProcess& launcher = StartProcess();
  launcher.RunLauncherCheck();
  launcher.context.settings.gamePath.clear();
  server_.ResetCounters();
  ASSERT_EQ(launcher.RunGame(), StateKind::kException);
  EXPECT_EQ(launcher.Current()->errorText, "Load Failed:");
  EXPECT_EQ(launcher.Current()->errorDetail, "no install folder");
  EXPECT_EQ(server_.RequestCount(), 0);
}

// The launcher's own runs never show an error: every failure ends idle.
struct LauncherFailure {
  const char* name;
  std::function<void(UpdateEngineTest&, TestFileServer&)> arrange;
};

class LauncherFailureTest : public UpdateEngineTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(LauncherFailureTest, EndsSilentlyInEnterGameState) {
  const std::string failure = GetParam();
  tools::GateAnswerOptions gate;
  ServeGate(gate);
  BuildFiles launcherFiles = {{"resources.zip", "skin"}};
  server_.AddFile("launcher_version_map.txt", FlatMapText(launcherFiles, "1.0.1"));
  server_.AddFile("resources.zip", "skin");
  if (failure == "gate") server_.SetFault("gate", Fault::kServerError);
  if (failure == "map") server_.AddFile("launcher_version_map.txt", "{\"x\": 2}");
  if (failure == "file") server_.AddFile("resources.zip", "gone", 404);
  if (failure == "apply") env_.Write("launcher/resources.zip/keep", "x");

  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_TRUE(ui_->boxes().empty());
  EXPECT_FALSE(launcher.context.flow.stateFailed());
  EXPECT_TRUE(launcher.reports.empty());
  EXPECT_EQ(launcher.context.versions.launcher, "1.0.0");
  EXPECT_FALSE(env_.Exists("launcher/launcher_version_map.txt"));
}

INSTANTIATE_TEST_SUITE_P(Failures, LauncherFailureTest,
                         ::testing::Values("gate", "map", "file", "apply"));

TEST(ErrorTextTest, ComposesCodeTextAndDetail) {
  EXPECT_EQ(update::ComposeErrorText(-3, "A", "B"), "-3\nA(B)");
  EXPECT_EQ(update::ComposeErrorText(0, "Apply Failed", " a "), "Apply Failed( a )");
  EXPECT_EQ(update::ComposeErrorText(0, "Invalid DlcAddr", ""), "Invalid DlcAddr");
}

}  // namespace
}  // namespace kvx::test
