/*
 * Starts executables with fork and exec and waits for them by polling, so that a hung program
 * fails a test instead of blocking it. RunToExit builds the argument vector, starts the child and
 * hands its pid to WaitForChild, which turns the wait status into an outcome. Callers waiting for
 * a detached program must first call AdoptOrphanedDescendants, then wait for any child.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace kvx::test {

namespace fs = std::filesystem;

std::string BinaryFolder() {
  // A variable that is set but empty counts as not set.
  if (const char* folder = getenv("KVX_TEST_BIN_DIR"); folder != nullptr && *folder != '\0') {
    return folder;
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool CopyBinary(const std::string& name, const std::string& destination) {
  std::error_code ec;
  fs::copy_file(fs::path(BinaryFolder()) / name, destination, fs::copy_options::overwrite_existing,
                ec);
  return !ec;
}

ProcessOutcome WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  ProcessOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done > 0) {
      outcome.exited = WIFEXITED(status);
      // A child ended by a signal has no exit code: it is reported as not exited, with -1.
      outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return outcome;
    }
    // There is no such child to wait for, so the default outcome goes back at once.
    if (done < 0) return outcome;
    if (std::chrono::steady_clock::now() >= deadline) {
      // Only a known pid is killed, as kill with -1 would signal far more than one child. The
      // blocking wait then collects the killed process so no zombie remains.
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ProcessOutcome RunToExit(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::chrono::milliseconds limit,
                         const std::string& stdoutPath) {
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return ProcessOutcome();
  if (pid == 0) {
    // Setup failures end the child with 126 and a failed exec with 127, which keeps them apart for
    // the caller.
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (!stdoutPath.empty()) {
      const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
      close(fd);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return WaitForChild(pid, limit);
}

bool AdoptOrphanedDescendants() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kvx::test
