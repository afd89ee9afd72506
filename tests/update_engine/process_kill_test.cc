// `launcherctl update` as a real process against nginx over HTTPS (its own
// certificate authority, trusted through "CaFile"), killed with SIGKILL
// during the download and during the apply. Every rerun must end with an
// installation whose every file matches the release map, and a download
// must continue where it stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/value.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"
#include "download/test_file_server.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "tools/release_builder.h"
#include "tools/release_gate_answer.h"
#include "versionmap/version_map.h"
#include "update_engine/update_fixture.h"

extern char** environ;

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string BinaryFolder() {
  if (const char* folder = getenv("KVX_TEST_BIN_DIR")) return folder;
  return base::ParentFolder(platform::ExecutablePath());
}

std::string FindProgram(const std::string& name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = base::JoinPath(folder, name);
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return 0;
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool PortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// A child process with its output in a file.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Exit code, or -1 when killed or still running after `limit` (then killed).
int WaitExit(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes actually written below `folder` (sparse preallocation not counted).
int64_t WrittenBytes(const std::string& folder) {
  int64_t total = 0;
  for (const std::string& path : base::ListFilesRecursive(folder)) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) total += static_cast<int64_t>(info.st_blocks) * 512;
  }
  return total;
}

class NginxServer {
 public:
  bool Start(const std::string& folder, const std::string& root, const std::string& cert,
             const std::string& key, const std::string& rate) {
    folder_ = folder;
    port_ = FreePort();
    const std::string conf = base::JoinPath(folder, "nginx.conf");
    base::CreateFolderTree(base::JoinPath(folder, "tmp"));
    const std::string text =
        "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        "pid " + folder + "/nginx.pid;\nerror_log " + folder + "/error.log;\n"
        "events { worker_connections 256; }\n"
        "http {\n"
        "  log_format bytes '$uri $status $body_bytes_sent';\n"
        "  access_log " + folder + "/access.log bytes;\n"
        "  client_body_temp_path " + folder + "/tmp/body;\n"
        "  proxy_temp_path " + folder + "/tmp/proxy;\n"
        "  fastcgi_temp_path " + folder + "/tmp/fastcgi;\n"
        "  uwsgi_temp_path " + folder + "/tmp/uwsgi;\n"
        "  scgi_temp_path " + folder + "/tmp/scgi;\n"
        "  default_type application/octet-stream;\n"
        "  server {\n"
        "    listen 127.0.0.1:" + std::to_string(port_) + " ssl http2;\n"
        "    ssl_certificate " + cert + ";\n    ssl_certificate_key " + key + ";\n"
        "    root " + root + ";\n    limit_rate " + rate + ";\n"
        "  }\n}\n";
    if (!base::WriteWholeFile(conf, text)) return false;
    pid_ = Spawn({FindProgram("nginx"), "-p", folder, "-c", conf, "-e", folder + "/error.log"},
                 base::JoinPath(folder, "nginx.out"));
    if (pid_ <= 0) return false;
    for (int i = 0; i < 500 && !PortAccepts(port_); ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    return PortAccepts(port_);
  }

  ~NginxServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_, milliseconds(5000));
    }
  }

  std::string BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
  }

  // Body bytes of the requests logged since the last call.
  int64_t TakeBytesSent() {
    std::string log;
    base::ReadWholeFile(base::JoinPath(folder_, "access.log"), &log);
    int64_t total = 0;
    std::vector<std::string> lines;
    base::Split(log.substr(std::min(logOffset_, log.size())), '\n', &lines);
    for (const std::string& line : lines) {
      const size_t space = line.rfind(' ');
      int64_t bytes = 0;
      if (space != std::string::npos && base::ParseInt64(line.substr(space + 1), &bytes)) {
        total += bytes;
      }
    }
    logOffset_ = log.size();
    return total;
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  size_t logOffset_ = 0;
};

class ProcessKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("nginx").empty() || FindProgram("openssl").empty()) {
      GTEST_SKIP() << "nginx and openssl are needed for the real-server runs";
    }
    ASSERT_TRUE(MakeTestCertificates(env.path()));
    base::CreateFolderTree(Www());
  }

  // nginx serving the release folder, each request limited to `rate`
  // ("0": no limit); the launcher folder points at it.
  void StartServer(const std::string& rate) {
    ASSERT_TRUE(nginx.Start(env.Join("nginx"), Www(), env.Join("server.pem"),
                            env.Join("server.key"), rate));
    base::CreateFolderTree(env.Join("launcher/save"));
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(nginx.BaseUrl());
    settings["CaFile"] = env.Join("ca.pem");
    ASSERT_TRUE(base::WriteJsonFile(env.Join("launcher/save/setting.json"), settings));
  }

  std::string Www() const { return env.Join("www"); }

  std::string WriteBuild(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) env.Write("builds/" + name + "/" + path, content);
    return env.Join("builds/" + name);
  }

  // Publishes the build as the release nginx serves (replacing the last).
  void Publish(const std::string& version, const std::string& build,
               const std::string& oldBuild = "", const std::string& oldVersion = "") {
    tools::GameReleaseRequest request;
    request.new_folder = build;
    request.version = version;
    request.out_root = env.Join("releases/" + version);
    request.game_executable = "KORV";
    if (!oldBuild.empty()) request.old_builds.push_back({oldBuild, oldVersion});
    tools::ReleaseSummary summary;
    std::string error;
    ASSERT_TRUE(tools::BuildGameRelease(request, {}, &summary, &error)) << error;
    tools::GateAnswerOptions gate;
    gate.game_hosts = {nginx.BaseUrl()};
    gate.launcher_hosts = {nginx.BaseUrl() + "no-launcher/"};
    env.Write("releases/" + version + "/get/urls", tools::FormatGateAnswer(gate));
    base::DeleteFolderTree(Www());
    fs::copy(request.out_root, Www(), fs::copy_options::recursive);
    releaseMap_ = env.Read("releases/" + version + "/version_map.txt");
  }

  pid_t StartUpdate() {
    return Spawn({base::JoinPath(BinaryFolder(), "launcherctl"), "update", "--root",
                  env.Join("launcher"), "--install-dir", env.Join("game")},
                 env.Join("launcherctl.out"));
  }

  int RunUpdate() { return WaitExit(StartUpdate(), milliseconds(120000)); }

  // SIGKILL once `condition` holds. False when the update ended first.
  bool KillWhen(pid_t pid, const std::function<bool()>& condition) {
    while (!condition()) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // nginx logs a request once it sees the connection closed.
    std::this_thread::sleep_for(milliseconds(200));
    return true;
  }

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
      if (!patch::ComputeFileMd5(env.Join("game/" + path), &digest, &size) ||
          digest != entry.md5) {
        return ::testing::AssertionFailure() << path << " does not match the release";
      }
    }
    if (versionmap::ReadVersionField(env.Join("game/version_map.txt"), "") !=
        versionmap::VersionOf(map)) {
      return ::testing::AssertionFailure() << "the installed map is not the release's";
    }
    return ::testing::AssertionSuccess();
  }

  std::string Output() const {
    std::string text;
    base::ReadWholeFile(env.Join("launcherctl.out"), &text);
    return text;
  }

  IsolatedEnvironment env;
  NginxServer nginx;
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
  const std::string update = env.Join("launcher/update");

  ASSERT_TRUE(KillWhen(StartUpdate(), [&] { return WrittenBytes(update) >= (3 << 20); }));
  const int64_t firstRun = nginx.TakeBytesSent();
  ASSERT_TRUE(KillWhen(StartUpdate(), [&] { return WrittenBytes(update) >= (9 << 20); }));
  const int64_t secondRun = nginx.TakeBytesSent();
  EXPECT_FALSE(env.Exists("game/version_map.txt"));

  ASSERT_EQ(RunUpdate(), 0) << Output();
  const int64_t lastRun = nginx.TakeBytesSent();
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
  const std::string game = env.Join("game/");
  const std::string update = env.Join("launcher/update/");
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
        versionmap::ReadVersionField(env.Join("game/version_map.txt"), "") == "1_0_1") {
      ++killedMidApply;
    }
  }
  EXPECT_GE(killedMidApply, 3);
  ASSERT_EQ(RunUpdate(), 0) << Output();
  EXPECT_TRUE(InstallationMatchesRelease());
  EXPECT_FALSE(env.Exists("launcher/update/apply_list.txt"));
}

}  // namespace
}  // namespace kvx::test
