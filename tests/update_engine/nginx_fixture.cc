/*
 * Runs child processes for the tests, above all an nginx whose configuration is written at start
 * and whose access log is read back as request records. The process helpers share one rule:
 * whoever sees a child end also reaps it, so a pid must not be waited for again afterwards.
 * Starting the server writes the configuration, spawns nginx and polls its port; the destructor
 * ends it. The log format in the configuration and the parser that reads it must change together,
 * and reading the log moves an offset, so each record is handed out once.
 */
#include "update_engine/nginx_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "base/file_util.h"
#include "base/string_util.h"
#include "support/local_ports.h"

extern char** environ;

namespace kvx::test {

namespace {

using std::chrono::milliseconds;

}  // namespace

std::string FindProgram(const std::string& name) {
  // The folders are tried in this order and the first executable match wins; PATH is not
  // consulted.
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = base::JoinPath(folder, name);
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the call, and posix_spawn needs the
  // closing null to find the end of the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // The actions run in order: output 1 is opened on the file first, then 2 is made a copy of it.
  // Swapped, errors would go to the parent's standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // Unlike posix_spawnp this does no PATH search, so argv[0] must be a path. It returns an error
  // number instead of setting errno.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int WaitExit(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG a result of 0 means the child is still running, so the loop can watch the
  // deadline.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL can't be caught, so this blocking wait ends soon and leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool KillWhen(pid_t pid, const std::function<bool()>& condition) {
  while (!condition()) {
    int status = 0;
    // The child ended by itself and has just been reaped; sending SIGKILL now could hit a reused
    // pid.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // nginx logs a request once it sees the connection closed.
  std::this_thread::sleep_for(milliseconds(200));
  return true;
}

int64_t WrittenBytes(const std::string& folder) {
  int64_t total = 0;
  for (const std::string& path : base::ListFilesRecursive(folder)) {
    struct stat info {};
    // st_blocks counts allocated units of 512 bytes whatever the file's length: a 1 GiB sparse
    // file with 8 blocks adds 4096. Files that vanish during the walk are skipped.
    if (stat(path.c_str(), &info) == 0) total += static_cast<int64_t>(info.st_blocks) * 512;
  }
  return total;
}

bool NginxServer::Start(const std::string& folder, const std::string& root, const std::string& cert,
                        const std::string& key, const std::string& rate) {
  folder_ = folder;
  port_ = FreePort();
  const std::string conf = base::JoinPath(folder, "nginx.conf");
  base::CreateFolderTree(base::JoinPath(folder, "tmp"));
  // Without daemon and master modes nginx stays in the spawned process, so pid_ is the one to
  // signal. The temp paths point into the folder so that nginx needs no access to the system's own
  // directories.
  const std::string text =
      "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      "pid " +
      folder + "/nginx.pid;\nerror_log " + folder +
      "/error.log;\n"
      "events { worker_connections 256; }\n"
      "http {\n"
      "  log_format bytes '$uri $status $body_bytes_sent';\n"
      "  access_log " +
      folder +
      "/access.log bytes;\n"
      "  client_body_temp_path " +
      folder +
      "/tmp/body;\n"
      "  proxy_temp_path " +
      folder +
      "/tmp/proxy;\n"
      "  fastcgi_temp_path " +
      folder +
      "/tmp/fastcgi;\n"
      "  uwsgi_temp_path " +
      folder +
      "/tmp/uwsgi;\n"
      "  scgi_temp_path " +
      folder +
      "/tmp/scgi;\n"
      "  default_type application/octet-stream;\n"
      "  server {\n"
      "    listen 127.0.0.1:" +
      std::to_string(port_) +
      " ssl http2;\n"
      "    ssl_certificate " +
      cert + ";\n    ssl_certificate_key " + key +
      ";\n"
      "    root " +
      root + ";\n    limit_rate " + rate +
      ";\n"
      "  }\n}\n";
  if (!base::WriteWholeFile(conf, text)) return false;
  pid_ = Spawn({FindProgram("nginx"), "-p", folder, "-c", conf, "-e", folder + "/error.log"},
               base::JoinPath(folder, "nginx.out"));
  if (pid_ <= 0) return false;
  // Spawning succeeds before nginx listens, so the port is polled up to 500 times with 10 ms
  // pauses, about five seconds of sleep.
  for (int i = 0; i < 500 && !PortAccepts(port_); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  return PortAccepts(port_);
}

NginxServer::~NginxServer() {
  // The guard matters because kill with -1, the value before a start or after a failed one, would
  // signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    WaitExit(pid_, milliseconds(5000));
  }
}

std::string NginxServer::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<LoggedRequest> NginxServer::TakeLog() {
  std::string log;
  base::ReadWholeFile(base::JoinPath(folder_, "access.log"), &log);
  std::vector<std::string> lines;
  // substr throws when the start lies beyond the end, hence the clamp. With 300 bytes taken
  // earlier and 420 in the log now, only the last 120 are parsed.
  base::Split(log.substr(std::min(logOffset_, log.size())), '\n', &lines);
  logOffset_ = log.size();
  std::vector<LoggedRequest> requests;
  for (const std::string& line : lines) {
    // "$uri $status $body_bytes_sent": the uri may hold spaces.
    const size_t last = line.rfind(' ');
    if (last == std::string::npos || last == 0) continue;
    // Searching from the right keeps spaces in the uri: "/a b.bin 206 1024" splits into "/a
    // b.bin", 206 and 1024. The check for 0 above keeps last - 1 from wrapping around.
    const size_t middle = line.rfind(' ', last - 1);
    if (middle == std::string::npos) continue;
    LoggedRequest request;
    int64_t status = 0;
    if (!base::ParseInt64(line.substr(last + 1), &request.bytes) ||
        !base::ParseInt64(line.substr(middle + 1, last - middle - 1), &status)) {
      continue;
    }
    request.status = static_cast<int>(status);
    request.uri = line.substr(0, middle);
    requests.push_back(std::move(request));
  }
  return requests;
}

int64_t NginxServer::TakeBytesSent() {
  int64_t total = 0;
  // This uses up the same records as TakeLog, so a test that needs both uris and bytes should take
  // the log once and add up itself.
  for (const LoggedRequest& request : TakeLog()) total += request.bytes;
  return total;
}

}  // namespace kvx::test
