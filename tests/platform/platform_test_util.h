// Small helpers shared by the platform tests.
#pragma once

#include <stdlib.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/scoped_env.h"

namespace kvx::test {

// Waits for a file written by another process; gives up after `seconds` so
// a broken child fails the test instead of hanging it.
inline bool WaitForFile(const std::string& path, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::error_code error;
  while (!std::filesystem::exists(std::filesystem::u8path(path), error)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

#ifndef _WIN32
// Exit code of a child process of ours, -1 when it did not exit normally.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace kvx::test
