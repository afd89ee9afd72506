// `launcherctl predownload` as a real process against nginx over HTTPS,
// killed with SIGKILL during the download: the rerun completes and fetches
// only what was missing, a third run fetches no file, and on release day
// `launcherctl update` takes every file from the pre-download.
#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <filesystem>

#include "base/file_util.h"
#include "base/json_util.h"
#include "download/test_file_server.h"
#include "support/temp_dir.h"
#include "tools/release_builder.h"
#include "tools/release_gate_answer.h"
#include "update_engine/nginx_fixture.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int64_t kBigBytes = 8 << 20;

class PreDownloadProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("nginx").empty() || FindProgram("openssl").empty()) {
      GTEST_SKIP() << "nginx and openssl are needed for the real-server runs";
    }
    ASSERT_TRUE(MakeTestCertificates(env_.path()));
    base::CreateFolderTree(Www());
    // About 1 MB/s for each request: the big file takes some seconds.
    ASSERT_TRUE(nginx_.Start(env_.Join("nginx"), Www(), env_.Join("server.pem"),
                             env_.Join("server.key"), "1m"));
    base::CreateFolderTree(env_.Join("launcher/save"));
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(nginx_.BaseUrl() + "gate/");
    settings["CaFile"] = env_.Join("ca.pem");
    ASSERT_TRUE(base::WriteJsonFile(env_.Join("launcher/save/setting.json"), settings));
  }

  std::string Www() const { return env_.Join("www"); }

  std::string WriteBuild(const std::string& name, const BuildFiles& files) {
    for (const auto& [path, content] : files) env_.Write("builds/" + name + "/" + path, content);
    return env_.Join("builds/" + name);
  }

  // Publishes the build as release `version` into the served folder `site`.
  void Publish(const std::string& site, const std::string& version, const BuildFiles& files,
               const std::string& oldVersion = "") {
    tools::GameReleaseRequest request;
    request.newFolder = WriteBuild(version, files);
    request.version = version;
    request.outRoot = env_.Join("releases/" + version);
    request.gameExecutable = "KORV";
    if (!oldVersion.empty())
      request.oldBuilds.push_back({env_.Join("builds/" + oldVersion), oldVersion});
    tools::ReleaseSummary summary;
    std::string error;
    ASSERT_TRUE(tools::BuildGameRelease(request, {}, &summary, &error)) << error;
    base::DeleteFolderTree(base::JoinPath(Www(), site));
    fs::copy(request.outRoot, base::JoinPath(Www(), site), fs::copy_options::recursive);
  }

  // The gate: the game from `live`, the offer (when given) from `offer`.
  void ServeGate(const std::string& live, const std::string& offer) {
    tools::GateAnswerOptions gate;
    gate.gameHosts = {nginx_.BaseUrl() + live + "/"};
    gate.launcherHosts = {nginx_.BaseUrl() + "no-launcher/"};
    if (!offer.empty()) gate.preDownloadHosts = {nginx_.BaseUrl() + offer + "/"};
    env_.Write("www/gate/get/urls", tools::FormatGateAnswer(gate));
  }

  pid_t Start(const std::vector<std::string>& command) {
    std::vector<std::string> argv = {base::JoinPath(BinaryFolder(), "launcherctl")};
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), {"--root", env_.Join("launcher")});
    base::RemoveFile(env_.Join("launcherctl.out"));
    return Spawn(argv, env_.Join("launcherctl.out"));
  }
  int Run(const std::vector<std::string>& command) {
    return WaitExit(Start(command), milliseconds(120000));
  }
  std::string Output() const { return env_.Read("launcherctl.out"); }

  IsolatedEnvironment env_;
  NginxServer nginx_;
};

TEST_F(PreDownloadProcessTest, KilledPreDownloadResumesAndReleaseDayFetchesNothing) {
  BuildFiles v1 = {{"KORV", MakeContent(200000, 1)}};
  for (int i = 0; i < 10; ++i) v1[NumberedName("data/f", i)] = MakeContent(50000, 10 + i);
  BuildFiles v2 = v1;
  v2["KORV"].replace(1000, 64, MakeContent(64, 2));
  v2["data/f3"] = MakeContent(50000, 3);
  v2["KORV_Data/big.bin"] = MakeContent(kBigBytes, 4);
  Publish("live", "1_0_1", v1);
  ServeGate("live", "next");
  ASSERT_EQ(Run({"update", "--install-dir", env_.Join("game")}), 0) << Output();
  Publish("next", "1_0_2", v2, "1_0_1");
  nginx_.TakeLog();

  const std::string folder = env_.Join("launcher/update/predownload/1_0_2");
  ASSERT_TRUE(KillWhen(Start({"predownload"}), [&] { return WrittenBytes(folder) >= (5 << 20); }));
  const int64_t killedRun = nginx_.TakeBytesSent();
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/1_0_2/tmp_predownload_version_map.txt"));

  ASSERT_EQ(Run({"predownload"}), 0) << Output();
  const int64_t rerun = nginx_.TakeBytesSent();
  EXPECT_NE(Output().find("release 1_0_2 is completely pre-downloaded"), std::string::npos)
      << Output();
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/KORV_Data/big.bin"),
            v2.at("KORV_Data/big.bin"));
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/1_0_2/predownload_version_map.txt"));
  // The rerun continues: both runs together fetch the offer about once (a
  // resume file lags the data by at most a second).
  EXPECT_LT(rerun, kBigBytes - (2 << 20)) << killedRun << " + " << rerun;
  EXPECT_LT(killedRun + rerun, kBigBytes + (3 << 20) / 2) << killedRun << " + " << rerun;

  // A complete pre-download fetches no file again.
  ASSERT_EQ(Run({"predownload"}), 0) << Output();
  for (const LoggedRequest& request : nginx_.TakeLog()) {
    EXPECT_TRUE(request.uri == "/gate/get/urls" || request.uri == "/live/version_map.txt" ||
                request.uri == "/next/version_map.txt" ||
                request.uri == "/next/patchs/1_0_1/patch_list.txt" ||
                request.uri == "/next/patchs/1_0_1/KORV.patch" ||
                request.uri.rfind("/no-launcher/", 0) == 0)
        << request.uri;
  }
  ASSERT_EQ(Run({"predownload", "--check"}), 0) << Output();
  EXPECT_NE(Output().find("release 1_0_2 is offered; 0 bytes still to fetch"), std::string::npos)
      << Output();

  // Release day: the gate names the new release for the game.
  ServeGate("next", "");
  ASSERT_EQ(Run({"update"}), 0) << Output();
  EXPECT_EQ(env_.Read("game/KORV_Data/big.bin"), v2.at("KORV_Data/big.bin"));
  EXPECT_EQ(env_.Read("game/KORV"), v2.at("KORV"));
  EXPECT_LT(nginx_.TakeBytesSent(), 64 << 10);  // the maps and the probe only
}

}  // namespace
}  // namespace kvx::test
