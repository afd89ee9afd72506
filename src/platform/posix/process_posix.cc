// Starting detached processes and deleting the own executable.
//
// A started program is double-forked: an intermediate child forks the real
// child and exits at once, so the real child is adopted by init (or the
// session's subreaper) and never stays behind as our zombie, without a
// process-wide SIGCHLD disposition that would break waitpid elsewhere. Both
// children report over a close-on-exec pipe: the intermediate sends the pid,
// the real child sends errno when chdir or exec fails. End of file with a
// pid and no error means the program runs.
//
// Between fork and exec only async-signal-safe calls are made (the second
// fork is _Fork, which runs no atfork handlers); everything that allocates
// is prepared beforehand.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

extern char** environ;

namespace kvx::platform {
namespace {

enum ReportKind : int32_t { kForked = 1, kChildFailed = 2 };

struct LaunchReport {
  int32_t kind;
  int32_t error;
  int64_t pid;
};

// Everything the children need, built before the first fork.
struct LaunchPlan {
  std::string path;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  const char* folder = nullptr;
  int highestFd = 0;
};

void WriteReport(int fd, int32_t kind, int32_t error, int64_t pid) {
  LaunchReport report = {kind, error, pid};
  ssize_t written;
  do {
    written = ::write(fd, &report, sizeof(report));
  } while (written < 0 && errno == EINTR);
}

// The child must see only stdio and the report pipe; descriptors opened
// without close-on-exec by any library must not leak into the game.
void CloseDescriptorsExcept(int keep, int highestFd) {
  if (keep > 3) ::close_range(3, static_cast<unsigned>(keep - 1), 0);
  if (::close_range(static_cast<unsigned>(keep + 1), ~0u, 0) == 0) return;
  for (int fd = 3; fd <= highestFd; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// Ignored signals and the blocked mask survive exec; the new program gets
// the defaults.
void ResetSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    ::sigaction(signalNumber, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunChild(const LaunchPlan& plan, int reportFd) {
  ::setsid();
  ResetSignals();
  CloseDescriptorsExcept(reportFd, plan.highestFd);
  if (plan.folder != nullptr && ::chdir(plan.folder) != 0) {
    WriteReport(reportFd, kChildFailed, errno, 0);
    ::_exit(127);
  }
  ::execve(plan.path.c_str(), plan.argv.data(), environ);
  WriteReport(reportFd, kChildFailed, errno, 0);
  ::_exit(127);
}

[[noreturn]] void RunIntermediate(const LaunchPlan& plan, int reportFd) {
  pid_t child = ::_Fork();
  if (child == 0) RunChild(plan, reportFd);
  WriteReport(reportFd, kForked, child < 0 ? errno : 0, child);
  ::_exit(0);
}

// Reads reports until every writer is gone. True when the program runs.
bool ReadOutcome(int fd, int64_t* pid) {
  std::string bytes;
  char buffer[256];
  for (;;) {
    ssize_t size = ::read(fd, buffer, sizeof(buffer));
    if (size > 0) {
      bytes.append(buffer, static_cast<size_t>(size));
    } else if (size == 0 || errno != EINTR) {
      break;
    }
  }
  bool forked = false;
  bool failed = bytes.size() % sizeof(LaunchReport) != 0;
  for (size_t offset = 0; offset + sizeof(LaunchReport) <= bytes.size();
       offset += sizeof(LaunchReport)) {
    LaunchReport report;
    std::memcpy(&report, bytes.data() + offset, sizeof(report));
    if (report.kind == kForked && report.error == 0 && report.pid > 0) {
      forked = true;
      *pid = report.pid;
    } else {
      failed = true;
    }
  }
  return forked && !failed;
}

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool BuildPlan(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder, LaunchPlan* plan) {
  if (program.empty() || HasNul(program) || HasNul(workingFolder)) return false;
  for (const std::string& argument : arguments) {
    // An embedded NUL would silently cut the argument short.
    if (HasNul(argument)) return false;
  }
  plan->path = program;
  // The child changes folder before exec; a relative program is meant
  // relative to our working directory, not the child's.
  if (program[0] != '/') {
    std::string here = WorkingDirectory();
    if (here.empty()) return false;
    plan->path = here + "/" + program;
  }
  plan->arguments.push_back(program);
  plan->arguments.insert(plan->arguments.end(), arguments.begin(), arguments.end());
  for (std::string& argument : plan->arguments) plan->argv.push_back(argument.data());
  plan->argv.push_back(nullptr);
  plan->folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
  struct rlimit limit;
  plan->highestFd = 1023;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    plan->highestFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
  }
  return true;
}

}  // namespace

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, int64_t* pid) {
  LaunchPlan plan;
  if (!BuildPlan(program, arguments, workingFolder, &plan)) return false;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  // With stdio closed the pipe may land on 0..2, which the child hands to the
  // program as its stdio; move the child's end out of the way.
  if (pipeFds[1] < 3) {
    int moved = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 3);
    ::close(pipeFds[1]);
    if (moved < 0) {
      ::close(pipeFds[0]);
      return false;
    }
    pipeFds[1] = moved;
  }
  pid_t intermediate = ::fork();
  if (intermediate == 0) {
    ::close(pipeFds[0]);
    RunIntermediate(plan, pipeFds[1]);
  }
  ::close(pipeFds[1]);
  int64_t started = 0;
  bool ok = intermediate > 0 && ReadOutcome(pipeFds[0], &started);
  ::close(pipeFds[0]);
  if (intermediate > 0) {
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (ok && pid != nullptr) *pid = started;
  return ok;
}

void DeleteSelfAndExit() {
  std::string self = ExecutablePath();
  if (!self.empty()) ::unlink(self.c_str());
  ::fflush(nullptr);
  ::_exit(0);
}

}  // namespace kvx::platform
