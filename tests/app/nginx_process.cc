/*
 * Writes an nginx configuration into a test folder, starts nginx as a direct child and reports
 * success once its port accepts connections. Every path nginx writes to is pointed into that
 * folder, so no system folder is needed. The child's pid is the only state: starting sets it, and
 * stopping signals it, reaps it and clears it.
 */
#include "nginx_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process_runner.h"

namespace kvx::test {

// Searches four fixed folders in this order and ignores the PATH variable, so the first match
// wins.
std::string FindOnPath(const std::string& name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& folder) {
  // Owns the strings that argv points into; it must not grow once the pointers are taken.
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int nullFd = open("/dev/null", O_WRONLY);
    if (nullFd >= 0) {
      dup2(nullFd, STDOUT_FILENO);
      dup2(nullFd, STDERR_FILENO);
    }
    execv(program.c_str(), argv.data());
    // A failed exec is seen as exit code 127 of a valid pid, not as a failed start.
    _exit(127);
  }
  return pid;
}

bool NginxProcess::Start(const std::string& folder, const std::string& root, int port,
                         const std::string& serverLines) {
  std::filesystem::create_directories(folder + "/tmp");
  std::ofstream(folder + "/nginx.conf")
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << folder << "/nginx.pid;\nerror_log " << folder << "/error.log;\n"
      << "events { worker_connections 64; }\nhttp {\n"
      << "  access_log " << folder << "/access.log;\n"
      << "  client_body_temp_path " << folder << "/tmp/body;\n"
      << "  proxy_temp_path " << folder << "/tmp/proxy;\n"
      << "  fastcgi_temp_path " << folder << "/tmp/fastcgi;\n"
      << "  uwsgi_temp_path " << folder << "/tmp/uwsgi;\n"
      << "  scgi_temp_path " << folder << "/tmp/scgi;\n"
      << "  default_type application/octet-stream;\n"
      << "  server { listen 127.0.0.1:" << port << "; root " << root << "; " << serverLines
      << " }\n}\n";
  // The pid is kept even when the port never opens, so the destructor still ends that child.
  pid_ = Spawn(FindOnPath("nginx"),
               {"-p", folder, "-c", folder + "/nginx.conf", "-e", folder + "/error.log"}, folder);
  if (pid_ <= 0) return false;
  return WaitUntil([port] { return PortAccepts(port); }, std::chrono::milliseconds(10000));
}

void NginxProcess::Stop() {
  // Makes a second stop harmless and keeps -1 away from kill, where it would mean every process
  // the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  WaitForChild(pid_, std::chrono::milliseconds(5000));
  pid_ = -1;
}

}  // namespace kvx::test
