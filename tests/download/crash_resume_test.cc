// A download killed with SIGKILL at several points resumes in a fresh
// process from its resume file, fetches only what the resume file says is
// missing, and ends with the right file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/file_util.h"
#include "download/resume_file.h"
#include "download/test_file_server.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kvx::download {
namespace {

using namespace std::chrono_literals;

std::string DriverPath() {
  const char* folder = std::getenv("KVX_TEST_BIN_DIR");
  const std::string base = folder ? std::string(folder) : platform::ExecutableFolder();
  return base::JoinPath(base, "kvx_download_crash_driver");
}

// The argv pointers refer to the strings in arguments, which must stay alive and unchanged until
// the spawn returns. The driver's standard output goes to /dev/null, and a failed spawn gives -1.
pid_t StartDriver(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Folds both ways of ending into one number, as shells do: a normal exit gives its status, a
// signal gives 128 plus its number, so SIGKILL (9) gives 137. A failed wait gives -1.
int WaitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CrashResumeTest, KilledDownloadResumesAndFetchesOnlyWhatWasMissing) {
  constexpr int64_t kSize = 80 << 20;  // ranges of 32, 32 and 16 MiB
  const std::string content = test::MakeContent(kSize, 77);
  const std::string md5 = patch::Md5OfBytes(content.data(), content.size());
  test::TestFileServer server;
  server.AddFile("big.bin", content);
  server.SetSlowRate(6 << 20, true);  // per connection
  test::TempDir dir;
  const std::string local = dir.Join("game/big.bin");
  const std::vector<std::string> arguments = {
      DriverPath(), dir.path(), server.BaseUrl("cdn"), "big.bin",
      local,        md5,        std::to_string(kSize)};

  // What the resume file on disk says is still missing, as requests.
  auto expectedRanges = [&](int64_t* missing) {
    // Must be worked out before the driver starts, since a run changes the resume file. Without a
    // usable one the whole file is expected: bytes=0-33554431, 33554432-67108863 and
    // 67108864-83886079, both ends included.
    std::set<std::string> ranges;
    std::string text;
    std::vector<SegmentRecord> records;
    if (!base::ReadWholeFile(ResumeFilePath(local), &text) ||
        ParseResumeFile(text, md5, kSize, &records) != ResumeVerdict::kResume) {
      records = SplitIntoSegments(kSize);
    }
    *missing = 0;
    for (const SegmentRecord& record : records) {
      ranges.insert("bytes=" + std::to_string(record.begin) + "-" + std::to_string(record.end));
      *missing += record.Remaining();
    }
    return ranges;
  };
  auto requestedRanges = [&] {
    std::set<std::string> ranges;
    for (const auto& request : server.Requests()) ranges.insert(request.range);
    return ranges;
  };

  int64_t total = 0;
  // The fractions apply to the bytes sent over all runs together, so the kills come at about 4,
  // 28, 48 and 68 MiB. Bytes sent but not yet recorded at a kill are fetched again and count
  // twice.
  for (double fraction : {0.05, 0.35, 0.6, 0.85}) {
    int64_t missing = 0;
    const std::set<std::string> expected = expectedRanges(&missing);
    const pid_t pid = StartDriver(arguments);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (total + server.BytesSent() < static_cast<int64_t>(fraction * kSize) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    // Also catches a driver that ended by itself before the kill, which would give its own exit
    // status.
    EXPECT_EQ(WaitFor(pid), 128 + SIGKILL);
    // The counters are read once the server is idle, because a connection to the dead process may
    // still be sending. They are then reset so that the next run is measured alone.
    ASSERT_TRUE(server.WaitUntilIdle(10s)) << "the server did not notice the dead peer";
    EXPECT_EQ(requestedRanges(), expected) << "killed at " << fraction;
    EXPECT_LE(server.BytesSent(), missing);
    total += server.BytesSent();
    server.ResetCounters();
  }

  int64_t missing = 0;
  const std::set<std::string> expected = expectedRanges(&missing);
  EXPECT_LT(missing, kSize / 2);  // progress from the killed runs was kept
  server.SetSlowRate(0, false);
  const pid_t pid = StartDriver(arguments);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid), 0);
  EXPECT_EQ(requestedRanges(), expected);
  // Equality, where the killed runs allow less: a run that completes fetches each missing byte
  // exactly once.
  EXPECT_EQ(server.BytesSent(), missing);
  std::string digest;
  int64_t bytes = 0;
  ASSERT_TRUE(patch::ComputeFileMd5(local, &digest, &bytes));
  EXPECT_EQ(digest, md5);
  EXPECT_EQ(bytes, kSize);
  // A completed download leaves no resume file behind.
  EXPECT_FALSE(base::FileExists(ResumeFilePath(local)));
}

}  // namespace
}  // namespace kvx::download
