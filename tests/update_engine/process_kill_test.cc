// `launcherctl update` as a real process against nginx over HTTPS (its own
// certificate authority, trusted through "CaFile"), killed with SIGKILL
// during the download and during the apply. Every rerun must end with an
// installation whose every file matches the release map, and a download
// must continue where it stopped.
#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "download/test_file_server.h"
#include "patch/md5.h"
#include "support/temp_dir.h"
#include "tools/release_builder.h"
#include "tools/release_gate_answer.h"
#include "update_engine/nginx_fixture.h"
#include "update_engine/update_fixture.h"
#include "versionmap/version_map.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class ProcessKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("nginx").empty() || FindProgram("openssl").empty()) {
      GTEST_SKIP() << "nginx and openssl are needed for the real-server runs";
    }
    ASSERT_TRUE(MakeTestCertificates(env_.path()));
    base::CreateFolderTree(Www());
  }

  // nginx serving the release folder, each request limited to `rate`
  // ("0": no limit); the launcher folder points at it.
  void StartServer(const std::string& rate) {
    ASSERT_TRUE(nginx_.Start(env_.Join("nginx"), Www(), env_.Join("server.pem"),
                             env_.Join("server.key"), rate));
    base::CreateFolderTree(env_.Join("launcher/save"));
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(nginx_.BaseUrl());
    settings["CaFile"] = env_.Join("ca.pem");
    ASSERT_TRUE(base::WriteJsonFile(env_.Join("launcher/save/setting.json"), settings));
  }

  std::string Www() const { return env_.Join("www"); }

  std::string WriteBuild(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) env_.Write("builds/" + name + "/" + path, content);
    return env_.Join("builds/" + name);
  }

  // Publishes the build as the release nginx serves (replacing the last).
  void Publish(const std::string& version, const std::string& build,
               const std::string& oldBuild = "", const std::string& oldVersion = "") {
    tools::GameReleaseRequest request;
    request.newFolder = build;
    request.version = version;
    request.outRoot = env_.Join("releases/" + version);
    request.gameExecutable = "KORV";
    if (!oldBuild.empty()) request.oldBuilds.push_back({oldBuild, oldVersion});
    tools::ReleaseSummary summary;
    std::string error;
    ASSERT_TRUE(tools::BuildGameRelease(request, {}, &summary, &error)) << error;
    tools::GateAnswerOptions gate;
    gate.gameHosts = {nginx_.BaseUrl()};
    gate.launcherHosts = {nginx_.BaseUrl() + "no-launcher/"};
    env_.Write("releases/" + version + "/get/urls", tools::FormatGateAnswer(gate));
    base::DeleteFolderTree(Www());
    fs::copy(request.outRoot, Www(), fs::copy_options::recursive);
    releaseMap_ = env_.Read("releases/" + version + "/version_map.txt");
  }

  pid_t StartUpdate() {
    return Spawn({base::JoinPath(BinaryFolder(), "launcherctl"), "update", "--root",
                  env_.Join("launcher"), "--install-dir", env_.Join("game")},
                 env_.Join("launcherctl.out"));
  }

  int RunUpdate() { return WaitExit(StartUpdate(), milliseconds(120000)); }

  ::testing::AssertionResult InstallationMatchesRelease() const {
    versionmap::VersionMap map;
    std::string error;
    if (!versionmap::ParseVersionMap(releaseMap_, &map, &error)) {
      return ::testing::AssertionFailure() << "release map: " << error;
    }
    for (const auto& [path, entry] : map) {
      if (path == versionmap::kVersionEntryKey) continue;
      std::string digest;
      int64_t size = 0;
      if (!patch::ComputeFileMd5(env_.Join("game/" + path), &digest, &size) ||
          digest != entry.md5) {
        return ::testing::AssertionFailure() << path << " does not match the release";
      }
    }
    if (versionmap::ReadVersionField(env_.Join("game/version_map.txt"), "") !=
        versionmap::VersionOf(map)) {
      return ::testing::AssertionFailure() << "the installed map is not the release's";
    }
    return ::testing::AssertionSuccess();
  }

  std::string Output() const {
    std::string text;
    base::ReadWholeFile(env_.Join("launcherctl.out"), &text);
    return text;
  }

  IsolatedEnvironment env_;
  NginxServer nginx_;
  std::string releaseMap_;
};

constexpr int64_t kBigBytes = 6 << 20;
constexpr int64_t kOtherBytes = 4 << 20;
constexpr int64_t kSmallFiles = 40;
constexpr int64_t kSmallBytes = 100000;
constexpr int64_t kExecutableBytes = 300000;
constexpr int64_t kReleaseBytes =
    kBigBytes + kOtherBytes + kExecutableBytes + kSmallFiles * kSmallBytes;
// Names as games ship them: nginx must be asked for exactly these files.
constexpr const char* kOtherPath = "KORV_Data/données #1/other 50%+&;=.bin";
constexpr const char* kCjkPath = "资源/关卡 1.dat";

std::vector<std::pair<std::string, std::string>> Build(uint64_t seed, bool changed) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string big = MakeContent(kBigBytes, 1);
  std::string other = MakeContent(kOtherBytes, 2);
  if (changed) {
    big.replace(kBigBytes / 2, 4096, MakeContent(4096, seed));
    other.replace(kOtherBytes / 3, 4096, MakeContent(4096, seed + 1));
  }
  files.emplace_back("KORV", MakeContent(kExecutableBytes, changed ? seed + 2 : 3));
  files.emplace_back("KORV_Data/big.bin", big);
  files.emplace_back(kOtherPath, other);
  for (int i = 0; i < kSmallFiles; ++i) {
    const bool touched = changed && i % 2 == 0;
    files.emplace_back(i == 0 ? std::string(kCjkPath) : NumberedName("data/f", i),
                       MakeContent(kSmallBytes, touched ? seed + 10 + i : 10 + i));
  }
  return files;
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(ProcessKillTest, DownloadKilledTwiceResumesAndEndsWithTheRelease) {
  // About 2.5 MB/s over five ranges: a run takes some seconds, and a resume
  // file, saved every second, lags the data by at most about 2.5 MB.
  StartServer("512k");
  Publish("1_0_1", WriteBuild("v1", Build(0, false)));
  const std::string update = env_.Join("launcher/update");

  ASSERT_TRUE(KillWhen(StartUpdate(), [&] { return WrittenBytes(update) >= (3 << 20); }));
  const int64_t firstRun = nginx_.TakeBytesSent();
  ASSERT_TRUE(KillWhen(StartUpdate(), [&] { return WrittenBytes(update) >= (9 << 20); }));
  const int64_t secondRun = nginx_.TakeBytesSent();
  EXPECT_FALSE(env_.Exists("game/version_map.txt"));

  ASSERT_EQ(RunUpdate(), 0) << Output();
  const int64_t lastRun = nginx_.TakeBytesSent();
  EXPECT_TRUE(InstallationMatchesRelease());
  // Starting over would fetch 3 + 9 + 14.3 MB; continuing fetches the
  // release once plus what the resume files had not recorded yet.
  EXPECT_LT(firstRun + secondRun + lastRun, kReleaseBytes + kReleaseBytes / 2)
      << firstRun << " + " << secondRun << " + " << lastRun;
  EXPECT_LT(lastRun, kReleaseBytes - (4 << 20));
}

TEST_F(ProcessKillTest, ApplyKilledAtSeveralPointsEndsWithTheRelease) {
  StartServer("0");
  const std::string v1 = WriteBuild("v1", Build(0, false));
  Publish("1_0_1", v1);
  ASSERT_EQ(RunUpdate(), 0) << Output();
  ASSERT_TRUE(InstallationMatchesRelease());
  Publish("1_0_2", WriteBuild("v2", Build(77, true)), v1, "1_0_1");

  // The kill points, in the order the apply reaches them: while a patch is
  // applied, right after a patched file was put in place, while the next
  // patch is applied, in the middle of the whole-file moves. Each is judged
  // against the state at the start of its run, not what an earlier run left.
  const std::string game = env_.Join("game/");
  const std::string update = env_.Join("launcher/update/");
  fs::file_time_type runStart;
  ino_t bigBefore = 0;
  ino_t fileBefore = 0;
  auto writtenThisRun = [&](const std::string& path) {
    std::error_code ec;
    return base::FileSize(path) > 0 && fs::last_write_time(path, ec) > runStart && !ec;
  };
  const std::vector<std::function<bool()>> points = {
      [&] { return writtenThisRun(update + "KORV_Data/big.bin"); },
      [&] { return InodeOf(game + "KORV_Data/big.bin") != bigBefore; },
      [&] { return writtenThisRun(update + kOtherPath); },
      [&] { return InodeOf(game + "data/f20") != fileBefore; },
  };
  int killedMidApply = 0;
  for (const auto& point : points) {
    runStart = fs::file_time_type::clock::now();
    std::this_thread::sleep_for(milliseconds(20));  // coarse file times
    bigBefore = InodeOf(game + "KORV_Data/big.bin");
    fileBefore = InodeOf(game + "data/f20");
    if (KillWhen(StartUpdate(), point) &&
        versionmap::ReadVersionField(env_.Join("game/version_map.txt"), "") == "1_0_1") {
      ++killedMidApply;
    }
  }
  EXPECT_GE(killedMidApply, 3);
  ASSERT_EQ(RunUpdate(), 0) << Output();
  EXPECT_TRUE(InstallationMatchesRelease());
  EXPECT_FALSE(env_.Exists("launcher/update/apply_list.txt"));
}

}  // namespace
}  // namespace kvx::test
