// nginx on 127.0.0.1 for the whole-program tests: a throwaway configuration
// in a test folder serving one root, run in the foreground as a child.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/local_ports.h"

namespace kvx::test {

// Full path of `name` in the system's program folders, empty when absent.
std::string FindOnPath(const std::string& name);
// A direct child (so its exit code can be read) in `folder`, output
// discarded; -1 when it could not be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& folder);

class NginxProcess {
 public:
  ~NginxProcess() { Stop(); }
  // Serves `root` on `port` with its files in `folder`; `server_lines` go
  // into the server block as they are (e.g. "limit_rate 256k;"). False when
  // it does not accept connections within ten seconds.
  bool Start(const std::string& folder, const std::string& root, int port,
             const std::string& serverLines = std::string());
  void Stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace kvx::test
