// Runs that were cut short and the runs that finish them: downloads resume
// from their resume files, applies resume through the apply list, and
// installed files that do not fit their patch are healed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/file_util.h"
#include "patch/md5.h"
#include "support/scoped_env.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"
#include "versionmap/version_map.h"

namespace kvx::test {
namespace {

using update::StateKind;

class ResumeTest : public UpdateEngineTest {
 protected:
  bool Requested(const std::string& path) const {
    const std::vector<RequestRecord> requests = server_.Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const RequestRecord& r) { return r.path == path; });
  }

  // v1 installed, v2 published with patches from v1.
  void InstallV1PublishV2(const BuildFiles& v1, const BuildFiles& v2, int patchOption = 2) {
    PublishGame("1_0_1", v1);
    tools::GateAnswerOptions gate;
    gate.patchOption = patchOption;
    ServeGate(gate);
    ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
    ASSERT_TRUE(InstalledMatches(v1));
    EndProcess();
    PublishGame("1_0_2", v2, {{env_.Join("builds/1_0_1"), "1_0_1"}});
    server_.ResetCounters();
  }
};

TEST_F(ResumeTest, InterruptedDownloadResumesWhereItStopped) {
  const BuildFiles build = {{"KORV", "exe"}, {"big.bin", MakeContent(6 << 20, 7)}};
  PublishGame("1_0_1", build);
  ServeGate();
  server_.SetSlowRate(1 << 20, true);
  LauncherProcess& first = StartProcess();
  first.RunLauncherCheck();
  update::StartRun(*first.services, false);
  ASSERT_TRUE(first.TickUntil([&] { return first.engine->doneBytes() >= (3 << 20); }));
  EndProcess();  // the player quits mid-download
  ASSERT_TRUE(env_.Exists("launcher/update/big.bin.cfg"));

  server_.SetSlowRate(1 << 30, false);
  server_.ResetCounters();
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
  // What arrived before the quit is not fetched again.
  EXPECT_LT(server_.BytesSent(), 5 << 20);
}

// A running program at `path`, padded to `size` bytes: the system refuses to
// cut or write it (ETXTBSY, which stops root too) but lets it be removed.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, int64_t size) {
    std::string program;
    if (!base::ReadWholeFile("/bin/sleep", &program)) return;
    program.resize(static_cast<size_t>(size));  // trailing bytes do not stop it
    base::CreateFolderTree(base::ParentFolder(path));
    if (!base::WriteWholeFile(path, program) || chmod(path.c_str(), 0755) != 0) return;
    char name[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {name, seconds, nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~RunningProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// A file longer than its download that cannot be cut must not keep its tail
// (the digest covers only the download's length): it is removed and the
// download starts from nothing, also when a resume file names it.
class UncuttableFileTest : public ResumeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UncuttableFileTest, IsDownloadedAnew) {
  const bool interrupted = GetParam();
  const BuildFiles build = {{"KORV", "exe"}, {"big.bin", MakeContent(6 << 20, 8)}};
  PublishGame("1_0_1", build);
  ServeGate();
  if (interrupted) {
    server_.SetSlowRate(1 << 20, true);
    LauncherProcess& first = StartProcess();
    first.RunLauncherCheck();
    update::StartRun(*first.services, false);
    ASSERT_TRUE(first.TickUntil([&] { return first.engine->doneBytes() >= (3 << 20); }));
    EndProcess();
    ASSERT_TRUE(env_.Exists("launcher/update/big.bin.cfg"));
    server_.SetSlowRate(1 << 30, false);
  }
  const std::string leftover = env_.Join("launcher/update/big.bin");
  RunningProgram program(leftover, 7 << 20);
  ASSERT_TRUE(program.running());
  ASSERT_NE(::truncate(leftover.c_str(), 1), 0)
      << "the leftover can be cut; the test needs one that cannot";

  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
}

INSTANTIATE_TEST_SUITE_P(Cases, UncuttableFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ResumeFileNamesIt" : "NoResumeFile";
                         });

TEST_F(ResumeTest, InterruptedApplyResumesThroughTheApplyList) {
  BuildFiles v1;
  for (int i = 0; i < 8; ++i) {
    v1[NumberedName("f", i)] = MakeContent(1000, i);
  }
  BuildFiles v2;
  for (int i = 0; i < 8; ++i) {
    v2[NumberedName("f", i)] = MakeContent(1000, 100 + i);
  }
  InstallV1PublishV2(v1, v2, 0);

  LauncherProcess& first = StartProcess();
  first.RunLauncherCheck();
  update::StartRun(*first.services, false);
  ASSERT_TRUE(first.TickUntil([&] { return first.CurrentKind() == StateKind::kApplyUpdate; }));
  // Every reading of the clock now takes 600 ms: one or two files a slice.
  clock_->SetStepPerReading(600);
  versionmap::ApplyList applied;
  ASSERT_TRUE(first.TickUntil([&] {
    return versionmap::ReadApplyList(env_.Join("launcher/update/apply_list.txt"), &applied) &&
           applied.files.size() >= 3;
  }));
  ASSERT_EQ(first.CurrentKind(), StateKind::kApplyUpdate);
  EndProcess();  // the player quits mid-apply
  clock_->SetStepPerReading(0);
  EXPECT_EQ(applied.version, "1_0_2");
  ASSERT_LT(applied.files.size(), 8u);
  EXPECT_EQ(env_.Read("game/version_map.txt").find("1_0_2"), std::string::npos);

  server_.ResetCounters();
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_EQ(process_->context.versions.game, "1_0_2");
  for (const std::string& path : applied.files) EXPECT_FALSE(Requested(path)) << path;
  EXPECT_FALSE(env_.Exists("launcher/update/apply_list.txt"));
}

TEST_F(ResumeTest, StaleApplyListIsDeletedAndTheWholePlanApplied) {
  const BuildFiles v1 = SampleBuild(30);
  const BuildFiles v2 = ChangedBuild(v1, 31);
  InstallV1PublishV2(v1, v2);
  versionmap::WriteApplyList(env_.Join("launcher/update/apply_list.txt"),
                             {"9_9_9", {"KORV", "KORV_Data/level0", "data/small.txt"}});
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_FALSE(env_.Exists("launcher/update/apply_list.txt"));
}

TEST_F(ResumeTest, ApplyListNamingFilesNoLongerInstalledDoesNotSkipThem) {
  const BuildFiles build = SampleBuild(32);
  PublishGame("1_0_1", build);
  ServeGate();
  // An apply list of this very release, but the install folder is empty
  // (deleted or changed since).
  std::vector<std::string> all;
  for (const auto& [path, content] : build) all.push_back(path);
  versionmap::WriteApplyList(env_.Join("launcher/update/apply_list.txt"), {"1_0_1", all});
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
}

TEST_F(ResumeTest, ModifiedInstalledFileIsHealedByAWholeFileDownload) {
  const BuildFiles v1 = SampleBuild(40);
  const BuildFiles v2 = ChangedBuild(v1, 41);
  InstallV1PublishV2(v1, v2);
  std::string level = env_.Read("game/KORV_Data/level0");
  level.replace(1000, 32, std::string(32, 'x'));  // damaged by hand
  env_.Write("game/KORV_Data/level0", level);

  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_TRUE(Requested("patchs/1_0_1/KORV_Data/level0.patch"));
  EXPECT_TRUE(Requested("KORV_Data/level0"));
  EXPECT_FALSE(Requested("KORV"));  // its patch fitted
  EXPECT_EQ(UpdateFolderFiles(), std::vector<std::string>());
}

TEST_F(ResumeTest, PatchWhoseHeaderDisagreesWithItsContentIsReplacedByTheWholeFile) {
  const BuildFiles v1 = SampleBuild(45);
  const BuildFiles v2 = ChangedBuild(v1, 46);
  InstallV1PublishV2(v1, v2);
  // The served patch still inflates to the right BSDIFN40 patch, but its
  // header claims 0xFFFFFFF0 inflated bytes: corrupt or forged, never to be
  // applied. The patch list describes the forged file, so the download
  // itself succeeds.
  const std::string patchPath = "patchs/1_0_1/KORV_Data/level0.patch";
  const std::string listPath = "patchs/1_0_1/patch_list.txt";
  const std::string genuine = env_.Read("releases/1_0_2/" + patchPath);
  const std::string forged = std::string("\xf0\xff\xff\xff", 4) + genuine.substr(4);
  std::string list = env_.Read("releases/1_0_2/" + listPath);
  const std::string genuineMd5 = patch::Md5OfBytes(genuine.data(), genuine.size());
  const size_t at = list.find(genuineMd5);
  ASSERT_NE(at, std::string::npos);
  list.replace(at, genuineMd5.size(), patch::Md5OfBytes(forged.data(), forged.size()));
  server_.AddFile(patchPath, forged);
  server_.AddFile(listPath, list);

  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_TRUE(Requested(patchPath));
  EXPECT_TRUE(Requested("KORV_Data/level0")) << "the forged patch must not be applied";
  EXPECT_FALSE(Requested("KORV"));  // its genuine patch applied
  EXPECT_EQ(UpdateFolderFiles(), std::vector<std::string>());
}

struct FallbackFailure {
  int patchOption;
  bool deleteInstalled;  // else the installed file is damaged
  const char* entry;
};

class FallbackFailureTest : public ResumeTest,
                            public ::testing::WithParamInterface<FallbackFailure> {};

TEST_P(FallbackFailureTest, FailedPatchWithoutWholeFileIsApplyFailed) {
  const FallbackFailure& param = GetParam();
  const BuildFiles v1 = SampleBuild(50);
  const BuildFiles v2 = ChangedBuild(v1, 51);
  InstallV1PublishV2(v1, v2, param.patchOption);
  if (param.deleteInstalled) {
    base::RemoveFile(env_.Join("game/KORV_Data/level0"));
  } else {
    env_.Write("game/KORV_Data/level0", MakeContent(300000, 999));
  }
  server_.AddFile("KORV_Data/level0", "gone", 404);

  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kException);
  EXPECT_EQ(launcher.Current()->errorText, "Apply Failed");
  EXPECT_EQ(launcher.Current()->errorDetail, std::string(" ") + param.entry + " ");
  // Every other file was applied; the map stays old so the next run retries.
  EXPECT_EQ(ReadGameFile("KORV"), v2.at("KORV"));
  EXPECT_EQ(env_.Read("game/version_map.txt").find("1_0_2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, FallbackFailureTest,
                         ::testing::Values(FallbackFailure{1, true, "KORV_Data/level0(10000)"},
                                           FallbackFailure{2, false, "KORV_Data/level0(-4)"}));

// Patches run side by side on helper threads; files are still finished in
// key order, so failures read as if the files were patched one by one.
TEST_F(ResumeTest, PatchesRunningSideBySideFinishInKeyOrder) {
  ScopedEnv jobs("KVX_PATCH_JOBS", "3");
  BuildFiles v1;
  v1["KORV"] = MakeContent(40000, 70);
  v1["a/first.pak"] = MakeContent(12 << 20, 71);  // the slowest: its patch ends last
  v1["b/second.pak"] = MakeContent(3000, 72);
  v1["c/third.pak"] = MakeContent(3000, 73);
  BuildFiles v2 = v1;
  for (const char* path : {"KORV", "a/first.pak", "b/second.pak", "c/third.pak"}) {
    v2[path].replace(1000, 64, MakeContent(64, 74));
  }
  InstallV1PublishV2(v1, v2);
  // The last installed file no longer fits its patch, and its whole file is
  // gone from the server: the run ends failed with the apply list kept.
  env_.Write("game/c/third.pak", MakeContent(5000, 75));
  server_.AddFile("c/third.pak", "gone", 404);

  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunGame(), StateKind::kException);
  EXPECT_EQ(launcher.Current()->errorText, "Apply Failed");
  EXPECT_EQ(launcher.Current()->errorDetail, " c/third.pak(-4) ");
  for (const char* path : {"KORV", "a/first.pak", "b/second.pak"}) {
    EXPECT_EQ(ReadGameFile(path), v2.at(path)) << path;
  }
  versionmap::ApplyList applied;
  ASSERT_TRUE(versionmap::ReadApplyList(env_.Join("launcher/update/apply_list.txt"), &applied));
  EXPECT_EQ(applied.files, (std::vector<std::string>{"KORV", "a/first.pak", "b/second.pak"}));
}

TEST_F(ResumeTest, FilePlacedBeforeTheApplyListRecordedItIsNotFetchedAgain) {
  const BuildFiles v1 = SampleBuild(60);
  const BuildFiles v2 = ChangedBuild(v1, 61);
  InstallV1PublishV2(v1, v2);
  LauncherProcess& first = StartProcess();
  first.RunLauncherCheck();
  update::StartRun(*first.services, false);
  ASSERT_TRUE(first.TickUntil([&] { return first.CurrentKind() == StateKind::kApplyUpdate; }));
  EndProcess();
  // The quit came after the new file was put in place but before the apply
  // list recorded it.
  env_.Write("game/KORV_Data/level0", v2.at("KORV_Data/level0"));
  server_.ResetCounters();

  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_FALSE(Requested("KORV_Data/level0"));
}

}  // namespace
}  // namespace kvx::test
