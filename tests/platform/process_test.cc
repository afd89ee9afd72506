/*
 * Starts a helper program through StartProcess and checks what the child really received. The
 * helper writes its pid, working folder, open descriptors and argv to a file; the test waits for
 * that file and ReadRecord splits it into a Record. The file appears by a rename once complete, so
 * its existence is enough to start reading. The self-deletion test spawns its child directly
 * instead, because it needs the exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kvx::platform {
namespace {

const std::string kHelper = KVX_PLATFORM_TEST_HELPER;

// What the helper wrote in "record" mode.
struct Record {
  // Stays 0, which no started process has, when the file could not be split into enough fields.
  int64_t pid = 0;
  std::string folder;
  std::string openDescriptors;
  // Includes the program name, so the first argument passed to StartProcess is at index 1.
  std::vector<std::string> argv;
};

// Splits at the NUL bytes, keeping empty fields: "12\0/w\0\0prog" gives pid 12, folder "/w", no
// descriptors and one argv entry.
Record ReadRecord(const test::TempDir& dir, const std::string& name) {
  std::string bytes = dir.Read(name);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(bytes.substr(start, end - start));
  }
  // The last field has no NUL behind it. Without this line the final argument would be lost, even
  // when it is empty.
  fields.push_back(bytes.substr(start));
  Record record;
  // Guards the fixed indexes and the begin() + 3 below.
  if (fields.size() < 3) return record;
  record.pid = std::stoll(fields[0]);
  record.folder = fields[1];
  record.openDescriptors = fields[2];
  record.argv.assign(fields.begin() + 3, fields.end());
  return record;
}

// Gives an empty string instead of throwing when the path cannot be resolved.
std::string RealPath(const std::string& path) {
  std::error_code ec;
  return std::filesystem::canonical(path, ec).string();
}

TEST(StartProcessTest, ArgumentsArriveVerbatimInTheWorkingFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Join("work folder"));
  // A shell or a joined command line would split, expand or drop these, so each one has to reach
  // the child as its own unchanged argv entry.
  const std::vector<std::string> tricky = {
      "two words", "$HOME;|&*`id`>x", "'single' \"double\"", "", "new\nline", "back\\slash", "%s"};
  std::vector<std::string> arguments = {"record", dir.Join("out")};
  arguments.insert(arguments.end(), tricky.begin(), tricky.end());
  int64_t pid = 0;
  ASSERT_TRUE(StartProcess(kHelper, arguments, dir.Join("work folder"), &pid));
  ASSERT_TRUE(test::WaitForFile(dir.Join("out")));

  Record record = ReadRecord(dir, "out");
  EXPECT_EQ(record.pid, pid);
  EXPECT_EQ(RealPath(record.folder), RealPath(dir.Join("work folder")));
  std::vector<std::string> expected = {kHelper};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(record.argv, expected);
  EXPECT_FALSE(dir.Exists("x")) << "an argument reached a shell";
}

TEST(StartProcessTest, WithoutFolderTheChildInheritsOurs) {
  test::TempDir dir;
  ASSERT_TRUE(StartProcess(kHelper, {"record", dir.Join("out")}, ""));
  ASSERT_TRUE(test::WaitForFile(dir.Join("out")));
  EXPECT_EQ(RealPath(ReadRecord(dir, "out").folder), RealPath(WorkingDirectory()));
}

// The game must not hold our lock files, sockets or pipes open: a held lock
// would block the next launcher long after we exited.
TEST(StartProcessTest, ChildGetsNoDescriptorsBeyondStdio) {
  test::IsolatedEnvironment env;
  // Stays open across the start, so a child that simply inherited descriptors would list it.
  int leaky = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 0);
  InstanceLock lock;
  ASSERT_EQ(lock.Acquire("_KVX_LAUNCHER_VN"), InstanceLock::Result::kAcquired);
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("_KVX_LAUNCHER_VN"));

  ASSERT_TRUE(StartProcess(kHelper, {"record", env.Join("out")}, ""));
  ASSERT_TRUE(test::WaitForFile(env.Join("out")));
  close(leaky);
  // The helper reports "unreadable" when it cannot list its descriptors, so that failure does not
  // pass as an empty list.
  EXPECT_EQ(ReadRecord(env, "out").openDescriptors, "");
}

// Started programs are not our children, so they can never become zombies
// of a launcher that does not wait for them.
TEST(StartProcessTest, StartedProcessIsNotOurChild) {
  test::TempDir dir;
  int64_t pid = 0;
  ASSERT_TRUE(StartProcess(kHelper, {"record", dir.Join("out")}, "", &pid));
  ASSERT_TRUE(test::WaitForFile(dir.Join("out")));
  EXPECT_GT(pid, 0);
  // Cleared so that ECHILD below can only come from waitpid.
  errno = 0;
  // For a child of ours this would give 0 or its pid. WNOHANG keeps the call from blocking in that
  // case.
  EXPECT_EQ(waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(StartProcessTest, RelativeProgramIsFoundFromOurFolderNotTheChilds) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Join("bin"));
  std::filesystem::create_directories(dir.Join("elsewhere"));
  // The copy exists only in bin, so looking for "helper" from the child's folder would find
  // nothing.
  std::filesystem::copy_file(kHelper, dir.Join("bin/helper"));
  std::string saved = WorkingDirectory();
  ASSERT_TRUE(SetWorkingDirectory(dir.Join("bin")));
  bool started = StartProcess("helper", {"record", dir.Join("out")}, dir.Join("elsewhere"));
  // Restored before the result is asserted, so a failed start does not strand the following tests
  // in bin.
  ASSERT_TRUE(SetWorkingDirectory(saved));
  ASSERT_TRUE(started);
  ASSERT_TRUE(test::WaitForFile(dir.Join("out")));
  Record record = ReadRecord(dir, "out");
  EXPECT_EQ(RealPath(record.folder), RealPath(dir.Join("elsewhere")));
  ASSERT_FALSE(record.argv.empty());
  EXPECT_EQ(record.argv[0], "helper");
}

TEST(StartProcessTest, FailuresToStartAreReported) {
  test::TempDir dir;
  dir.Write("not_executable", "#!/bin/sh\nexit 0\n");
  chmod(dir.Join("not_executable").c_str(), 0644);
  // A value no real start would report, which makes any write to it visible.
  int64_t pid = -7;
  EXPECT_FALSE(StartProcess(dir.Join("missing"), {}, "", &pid));
  EXPECT_EQ(pid, -7) << "pid written on failure";
  EXPECT_FALSE(StartProcess("", {}, ""));
  EXPECT_FALSE(StartProcess(dir.path(), {}, "")) << "a folder is not a program";
  EXPECT_FALSE(StartProcess(kHelper, {"record", dir.Join("out")}, dir.Join("no such folder")));
  // The explicit length keeps the NUL inside the string (3 + 1 + 5 = 9). As a C string the
  // argument would end at "cut", so the start must fail.
  EXPECT_FALSE(StartProcess(kHelper, {std::string("cut\0short", 9)}, ""));
  // Without any execute bit even root cannot run it.
  EXPECT_FALSE(StartProcess(dir.Join("not_executable"), {}, ""));
  EXPECT_FALSE(dir.Exists("out"));
}

TEST(DeleteSelfAndExitTest, RemovesOwnFileAndExitsZero) {
  test::TempDir dir;
  std::string copy = dir.Join("launcher_temp");
  // Works on a copy because the program deletes itself, and the other tests still need the helper.
  std::filesystem::copy_file(kHelper, copy);
  chmod(copy.c_str(), 0755);
  char* argv[] = {copy.data(), const_cast<char*>("delete-self"), nullptr};
  pid_t pid = 0;
  // Spawned directly because WaitForExit needs a real child of this process.
  ASSERT_EQ(posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv, environ), 0);
  // The helper returns 2 if DeleteSelfAndExit ever comes back, so 0 has to come from that call.
  EXPECT_EQ(test::WaitForExit(pid), 0);
  EXPECT_FALSE(dir.Exists("launcher_temp"));
}

}  // namespace
}  // namespace kvx::platform
