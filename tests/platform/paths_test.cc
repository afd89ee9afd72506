/*
 * Runs the POSIX side of the platform layer against the real system: program paths, working
 * folder, free space, tick count and the folders chosen from environment variables. Expected
 * values come from independent sources, such as statvfs and lstat through two small helpers, so
 * the code under test is not measured against itself. The working folder belongs to the whole
 * process, so the test that changes it also puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/runtime_folder.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

TEST(ExecutablePathTest, NamesThisTestProgram) {
  std::string path = ExecutablePath();
  std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The build has to give the test binary exactly this name. The folder already ends in a slash,
  // so plain joining is enough.
  EXPECT_EQ(path, folder + "kvx_platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(ExecutableName("launcher"), "launcher");
  EXPECT_EQ(ExecutableName("KORV"), "KORV");
  EXPECT_EQ(PathSeparator(), '/');
}

TEST(WorkingDirectoryTest, SetAndRead) {
  test::TempDir dir;
  std::string saved = WorkingDirectory();
  ASSERT_TRUE(SetWorkingDirectory(dir.path()));
  std::string now = WorkingDirectory();
  EXPECT_FALSE(SetWorkingDirectory(dir.Join("missing")));
  EXPECT_FALSE(SetWorkingDirectory(""));
  // Restored before the comparison, so a mismatch does not leave later tests in the temporary
  // folder.
  ASSERT_TRUE(SetWorkingDirectory(saved));
  // The system may report the folder with symbolic links resolved, so both sides are resolved
  // before comparing.
  EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(dir.path()));
}

// Blocks open to unprivileged users, in units of f_frsize. The cast comes before the
// multiplication so that the product is computed in 64 bits.
uint64_t AvailableBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(path.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

TEST(FreeDiskSpaceTest, MissingPathAsksNearestExistingFolder) {
  test::TempDir dir;
  dir.Write("file", "x");
  // Other programs write to the same volume meanwhile; the figures only need
  // to be of the same volume, not to the byte.
  constexpr uint64_t kSlack = 256ull << 20;
  // The last entry runs through a regular file, so looking it up fails differently from a name
  // that is merely missing.
  for (const char* below : {"", "not/yet/created", "file/under/a/file"}) {
    uint64_t before = AvailableBytes(dir.path());
    uint64_t bytes = 0;
    ASSERT_TRUE(FreeDiskSpace(dir.Join(below), &bytes)) << below;
    uint64_t after = AvailableBytes(dir.path());
    // The slack is added here rather than subtracted from the minimum, which could wrap below zero
    // on a nearly full disk. With 10 GiB before and 9 GiB after, 8.75 to 10.25 GiB passes.
    EXPECT_GE(bytes + kSlack, std::min(before, after)) << below;
    EXPECT_LE(bytes, std::max(before, after) + kSlack) << below;
  }
  EXPECT_FALSE(FreeDiskSpace(dir.path(), nullptr));
}

TEST(FreeDiskSpaceTest, RelativePathsUseTheWorkingDirectory) {
  uint64_t bytes = 0;
  EXPECT_TRUE(FreeDiskSpace("surely/not/existing/below/here", &bytes));
  EXPECT_TRUE(FreeDiskSpace("", &bytes));
}

TEST(TickCountTest, NeverGoesBackwards) {
  uint64_t first = TickCountMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t second = TickCountMs();
  EXPECT_GE(second, first + 20);
}

TEST(RuntimeFolderTest, EnvironmentOrder) {
  test::IsolatedEnvironment env;
  EXPECT_EQ(RuntimeFolder(), env.Join("runtime"));
  {
    test::ScopedEnv kvx("KVX_RUNTIME_DIR", env.Join("kvx-run") + "//");
    EXPECT_EQ(RuntimeFolder(), env.Join("kvx-run")) << "trailing separators dropped";
    EXPECT_TRUE(std::filesystem::is_directory(env.Join("kvx-run"))) << "created when missing";
  }
  test::ScopedEnv kvx("KVX_RUNTIME_DIR", std::nullopt);
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", env.Join("xdg-run"));
  EXPECT_EQ(RuntimeFolder(), env.Join("xdg-run"));
  test::ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");
  EXPECT_EQ(RuntimeFolder(), "/tmp/kvx-" + std::to_string(getuid()))
      << "relative values are ignored";
}

// Uses lstat to see a link itself, not its target. The mask keeps the setuid, setgid and sticky
// bits, so comparing with 0700 also rules those out.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(PrivateFolderTest, CreatesAndTightensOwnFolder) {
  test::TempDir dir;
  std::string created = dir.Join("kvx-new");
  EXPECT_EQ(posix::PreparePrivateFolder(created, getuid()), created);
  EXPECT_EQ(ModeOf(created), 0700u);

  std::string loose = dir.Join("kvx-loose");
  ASSERT_EQ(mkdir(loose.c_str(), 0700), 0);
  // The umask filters the mode given to mkdir, so only chmod can reliably open the folder to
  // everyone.
  ASSERT_EQ(chmod(loose.c_str(), 0777), 0);
  EXPECT_EQ(posix::PreparePrivateFolder(loose, getuid()), loose);
  EXPECT_EQ(ModeOf(loose), 0700u);
}

TEST(PrivateFolderTest, RefusesWhatAnotherUserCouldControl) {
  test::TempDir dir;
  std::string target = dir.Join("elsewhere");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  std::string link = dir.Join("kvx-link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The target is our own folder with mode 0700, so the link alone is the reason for the refusal.
  EXPECT_EQ(posix::PreparePrivateFolder(link, getuid()), "");

  dir.Write("kvx-file", "");
  EXPECT_EQ(posix::PreparePrivateFolder(dir.Join("kvx-file"), getuid()), "");
  EXPECT_EQ(posix::PreparePrivateFolder(dir.Join("missing/parent"), getuid()), "");

  // Owned by someone else: asked on behalf of another uid.
  std::string mine = dir.Join("kvx-mine");
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  EXPECT_EQ(posix::PreparePrivateFolder(mine, getuid() + 1), "");
}

TEST(FontsFolderTest, BelowDataHome) {
  test::IsolatedEnvironment env;
  EXPECT_EQ(FontsFolder(), env.Join("xdg-data/fonts"));
  test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", env.Join("home"));
  EXPECT_EQ(FontsFolder(), env.Join("home/.local/share/fonts"));
}

}  // namespace
}  // namespace kvx::platform
