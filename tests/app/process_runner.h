// Helpers for tests that run the project's executables as real processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kvx::test {

// Folder of the built executables: $KVX_TEST_BIN_DIR, else the folder of the
// running test binary (they are built side by side).
std::string BinaryFolder();

// Copies the built executable `name` to `destination` (mode kept).
bool CopyBinary(const std::string& name, const std::string& destination);

struct ProcessOutcome {
  bool exited = false;  // ended on its own within the time limit
  int exitCode = -1;
};

// Starts `program` with argv {program, arguments...} in `folder`, its stdout
// written to `stdout_path` when given, and waits at most `limit`. A process
// still running then is killed and reported as not exited.
ProcessOutcome RunToExit(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::chrono::milliseconds limit,
                         const std::string& stdoutPath = std::string());

// Waits at most `limit` for the child `pid` (or any child with -1).
ProcessOutcome WaitForChild(pid_t pid, std::chrono::milliseconds limit);

// Makes this process the reaper of its orphaned descendants, so a program
// that the code under test starts detached (double fork) can still be waited
// for with WaitForChild(-1) and its exit code checked.
bool AdoptOrphanedDescendants();

// Polls `condition` every 20 ms for at most `limit`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace kvx::test
