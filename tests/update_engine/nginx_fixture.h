// Real-server runs: nginx over HTTPS on 127.0.0.1 (with the test
// certificate authority), and launcherctl started as a child process that
// a test may kill.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/process_runner.h"  // BinaryFolder

namespace kvx::test {

// The path of a system program, empty when it is not installed.
std::string FindProgram(const std::string& name);
// A child process with its standard output and error appended to
// `outputPath`; -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath);
// Exit code, or -1 when killed or still running after `limit` (then killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit);
// SIGKILL once `condition` holds; false when the process ended first.
bool KillWhen(pid_t pid, const std::function<bool()>& condition);
// Bytes actually written below `folder` (sparse preallocation not counted).
int64_t WrittenBytes(const std::string& folder);

struct LoggedRequest {
  std::string uri;  // decoded path
  int status = 0;
  int64_t bytes = 0;  // body bytes sent
};

class NginxServer {
 public:
  NginxServer() = default;
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Serves `root` over HTTPS with the certificate and key, each request
  // limited to `rate` ("0": no limit); its files live in `folder`.
  bool Start(const std::string& folder, const std::string& root, const std::string& cert,
             const std::string& key, const std::string& rate);
  std::string BaseUrl() const;
  // The requests logged since the last call (nginx logs a request once it
  // has finished with its connection).
  std::vector<LoggedRequest> TakeLog();
  // Body bytes of the requests logged since the last call.
  int64_t TakeBytesSent();

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  size_t logOffset_ = 0;
};

}  // namespace kvx::test
