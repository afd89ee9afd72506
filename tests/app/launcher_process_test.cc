// The launcher executable run as a real process: the replace finisher, the
// self-replacement hand-over, the single-instance guard and the generator
// modes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/self_replace.h"
#include "platform/platform.h"
#include "process_runner.h"
#include "support/temp_dir.h"
#include "versionmap/version_map.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The finisher waits four seconds before it does anything.
constexpr milliseconds kFinisherLimit{30000};
// An upper bound, not a delay: the waits poll and return as soon as the process ends or the
// condition holds, so only a hung launcher uses the whole twenty seconds.
constexpr milliseconds kQuickLimit{20000};
// The lock, the message endpoint and the launcher under test meet only through this name. If it
// differed from the one the launcher uses, the child would count as a first start and the guard
// tests would check nothing.
constexpr const char* kInstanceName = "_KVX_LAUNCHER_VN";

// Looks at the owner's execute bit alone, and the error_code overload keeps a failed status call
// from throwing in the middle of a test.
bool IsExecutable(const std::string& path) {
  std::error_code ec;
  return (fs::status(path, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// A fatal assertion needs a void function and leaves only this helper: the calling test is marked
// as failed but runs on.
void WriteList(const test::TempDir& dir, const std::string& relative,
               const std::vector<std::string>& entries) {
  ASSERT_TRUE(versionmap::WritePathList(dir.Join(relative), entries));
}

// Without a newline, find returns npos and substr gives back the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Counts newlines, so a last line without one is not counted: "a\nb\n" gives 2 and "a\nb" gives 1.
size_t LineCount(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += c == '\n';
  return count;
}

// Runs the finisher by hand, under the temporary name and with all three operands filled. The
// paths are relative, so they depend on the child starting in "app".
TEST(ReplaceFinisherProcessTest, ReplacesAppliesListsStartsProgramAndDeletesItself) {
  test::IsolatedEnvironment env;
  fs::create_directories(env.Join("app"));
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("app/launcher_temp")));
  // The old and the new launcher are plain texts, which lets the replacement be seen by content;
  // only the temporary copy has to be a real executable.
  env.Write("app/launcher", "old launcher");
  fs::permissions(env.Join("app/launcher"), fs::perms::owner_all, fs::perm_options::replace);
  env.Write("app/update/launcher", "new launcher");
  env.Write("app/update/cef/locales/a.pak", "locale a");
  // This is where "update/../evil" leads. With a real source in place, a missing target proves
  // that the entry was refused and not merely that there was nothing to copy.
  env.Write("app/evil", "the refused entry's source");
  WriteList(env, "app/update/cef_update.txt", {"cef/locales/a.pak", "../evil"});
  env.Write("app/update/LomaN.ttf", "loma");
  WriteList(env, "app/update/font_update.txt", {"LomaN.ttf"});
  ASSERT_TRUE(test::CopyBinary("kvx_test_marker", env.Join("app/game")));

  // The four-second wait counts against this limit, which leaves about 26 seconds for the copying
  // itself.
  const test::ProcessOutcome outcome = test::RunToExit(
      env.Join("app/launcher_temp"), {"replace", "update/launcher", "launcher", "./game"},
      env.Join("app"), kFinisherLimit);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);

  EXPECT_EQ(env.Read("app/launcher"), "new launcher");
  EXPECT_TRUE(IsExecutable(env.Join("app/launcher")));
  EXPECT_EQ(env.Read("app/cef/locales/a.pak"), "locale a");
  EXPECT_FALSE(env.Exists("app/update/cef/locales/a.pak"));
  // Joined to "app", the entry "../evil" would have landed here, one level above the launcher's
  // folder.
  EXPECT_FALSE(env.Exists("evil"));
  EXPECT_EQ(env.Read("app/evil"), "the refused entry's source");
  EXPECT_EQ(env.Read("xdg-data/fonts/LomaN.ttf"), "loma");
  // A font goes to two places, the user's fonts folder and the launcher's folder, and its source
  // under "update" is removed afterwards.
  EXPECT_EQ(env.Read("app/LomaN.ttf"), "loma");
  EXPECT_FALSE(env.Exists("app/update/LomaN.ttf"));
  // The list goes even though one of its two entries was refused, because a refused entry is not
  // kept for another try.
  EXPECT_FALSE(env.Exists("app/update/cef_update.txt"));
  EXPECT_FALSE(env.Exists("app/update/font_update.txt"));
  EXPECT_FALSE(env.Exists("app/launcher_temp"));

  // The started program is not waited for.
  ASSERT_TRUE(test::WaitUntil([&] { return env.Exists("app/marker.txt"); }, kQuickLimit));
  // The marker program renames its finished file into place, so once the file exists it can be
  // read whole.
  const std::string marker = env.Read("app/marker.txt");
  // The marker records what getcwd returns, which has symbolic links resolved; the expected path
  // must be made canonical to match.
  EXPECT_EQ(FirstLine(marker), fs::canonical(env.Join("app")).string());
  // One line for the working directory and one for argv[0]; a passed argument would add a third.
  EXPECT_EQ(LineCount(marker), 2u) << "started with arguments: " << marker;
}

// What the launcher does at exit when only browser-runtime files wait: the
// temporary copy replaces nothing, applies the lists, starts nothing and
// deletes itself.
TEST(ReplaceFinisherProcessTest, HandOverWithEmptyOperandsAppliesListsOnly) {
  test::IsolatedEnvironment env;
  fs::create_directories(env.Join("app"));
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("app/launcher")));
  // The real binary is kept as bytes, to prove afterwards that the launcher file was left alone.
  const std::string launcherBefore = env.Read("app/launcher");
  // A waiting launcher update that the call does not ask for: the false passed below must keep it
  // from being installed although the file is there.
  env.Write("app/update/launcher", "must not be copied");
  env.Write("app/update/cef/a.pak", "a");
  WriteList(env, "app/update/cef_update.txt", {"cef/a.pak"});

  // Has to come before the hand-over. The temporary copy is started detached, and without this its
  // orphan would go to another reaper, so that waiting for any child would find none.
  ASSERT_TRUE(test::AdoptOrphanedDescendants());
  ASSERT_TRUE(PrepareSelfReplace("", false, env.Join("app")));
  // Can be checked only now: the copy still sits in its four-second wait and deletes itself at the
  // end.
  EXPECT_TRUE(IsExecutable(env.Join("app/launcher_temp")));
  // The pid of the detached copy is not known here, hence -1 for any child.
  const test::ProcessOutcome outcome = test::WaitForChild(-1, kFinisherLimit);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);

  EXPECT_FALSE(env.Exists("app/launcher_temp"));
  EXPECT_EQ(env.Read("app/launcher"), launcherBefore);
  EXPECT_EQ(env.Read("app/cef/a.pak"), "a");
  EXPECT_FALSE(env.Exists("app/update/cef_update.txt"));
  EXPECT_EQ(env.Read("app/update/launcher"), "must not be copied");
}

// The test process plays the first launcher: it holds the lock and listens on the endpoint, so the
// real launcher started below is the second.
TEST(SingleInstanceProcessTest, SecondStartAsksTheFirstToShowItselfAndExits) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  platform::InstanceLock lock;
  // The lock must be held before the child starts, or the child would become the first instance
  // and stay running until the limit.
  ASSERT_EQ(lock.Acquire(kInstanceName), platform::InstanceLock::Result::kAcquired);
  platform::MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kInstanceName));

  const test::ProcessOutcome outcome =
      test::RunToExit(env.Join("launcher"), {}, env.path(), kQuickLimit, env.Join("out.txt"));
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);

  platform::ChannelMessage message;
  // The child has already ended, so its message must have outlived the sender; the five seconds
  // are only an upper bound.
  ASSERT_TRUE(endpoint.Receive(&message, 5000));
  EXPECT_EQ(message.message, 2026u);
  EXPECT_EQ(message.wParam, 0);
  EXPECT_EQ(message.lParam, 0);
  EXPECT_EQ(env.Read("out.txt"), "");
}

// Holds the lock but opens no endpoint, as when the first launcher has no window yet. The second
// start then has nobody to notify and must still end with 0, even when it is given arguments.
TEST(SingleInstanceProcessTest, SecondStartWithoutWindowExitsQuietly) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  platform::InstanceLock lock;
  ASSERT_EQ(lock.Acquire(kInstanceName), platform::InstanceLock::Result::kAcquired);

  const test::ProcessOutcome outcome = test::RunToExit(
      env.Join("launcher"), {"set_language", "ko"}, env.path(), kQuickLimit, env.Join("out.txt"));
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(env.Read("out.txt"), "");
}

// Here the child is the first instance. It is forked by hand because RunToExit blocks until the
// end, while this test needs the pid of a running launcher to address its exit message.
TEST(SingleInstanceProcessTest, FirstStartTakesTheLockUntilItEnds) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  // Set before the fork so that the child inherits it; Qt's offscreen platform lets the window
  // open without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t pid = fork();
  // The child leaves only through exec or _exit, so it never runs the test's destructors or the
  // rest of the suite in a second process.
  if (pid == 0) {
    if (chdir(env.path().c_str()) != 0) _exit(126);
    const std::string program = env.Join("launcher");
    // The end marker of a variadic call needs the cast, since a bare nullptr is not passed as a
    // char pointer by contract of execl.
    execl(program.c_str(), program.c_str(), "set_platform", "win32", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // It went past the guard: it holds the lock and its window listens.
  EXPECT_TRUE(
      test::WaitUntil([] { return !platform::ListEndpoints(kInstanceName).empty(); }, kQuickLimit));
  EXPECT_TRUE(platform::IsInstanceLockHeld(kInstanceName));
  platform::ChannelMessage exitMessage;
  exitMessage.message = 2028;  // LM_EXIT
  platform::SendChannelMessage(kInstanceName, pid, exitMessage);
  const test::ProcessOutcome outcome = test::WaitForChild(pid, kQuickLimit);
  // Cleared before the next fatal assertion, which could return early and leave the setting to
  // later tests.
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
  // ... and the kernel released the lock with the process.
  EXPECT_FALSE(platform::IsInstanceLockHeld(kInstanceName));
}

TEST(SingleInstanceProcessTest, WithoutADisplayTheLauncherSaysSoAndEnds) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  const char* savedDisplay = getenv("DISPLAY");
  // Copied before the variable is removed, because the pointer from getenv need not stay valid
  // after unsetenv.
  const std::string display = savedDisplay == nullptr ? "" : savedDisplay;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Removed as well, since an inherited "offscreen" would let Qt start without any display.
  unsetenv("QT_QPA_PLATFORM");
  const test::ProcessOutcome outcome =
      test::RunToExit(env.Join("launcher"), {}, env.path(), kQuickLimit, env.Join("out.txt"));
  // Put back ahead of the fatal assertion, so a failure here does not take the display from later
  // tests.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_FALSE(platform::IsInstanceLockHeld(kInstanceName));
}

// One generator mode: the verb on the command line, the map file it writes, and one file that must
// appear in that map. Both paths are relative to the launcher's folder.
struct GeneratorModeCase {
  const char* name;
  const char* verb;
  const char* output;
  const char* listedFile;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const GeneratorModeCase& c, std::ostream* os) { *os << c.name; }

class GeneratorModeProcessTest : public ::testing::TestWithParam<GeneratorModeCase> {};

// Release tooling runs beside a running launcher: no lock, no message, and
// the files land in the launcher's folder wherever it was started from.
TEST_P(GeneratorModeProcessTest, WritesMapInExecutableFolderWhileAnotherLauncherRuns) {
  const GeneratorModeCase& c = GetParam();
  test::IsolatedEnvironment env;
  fs::create_directories(env.Join("app"));
  fs::create_directories(env.Join("elsewhere"));
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("app/launcher")));
  // Both modes see both files; each case then looks for its own one in its own map.
  env.Write("app/cef/locales/x", "x");
  env.Write("app/dependence/d.bin", "d");
  // With the lock taken and an endpoint open, a generator run that went through the instance guard
  // would show up twice: no map would be written and a message would arrive.
  platform::InstanceLock lock;
  ASSERT_EQ(lock.Acquire(kInstanceName), platform::InstanceLock::Result::kAcquired);
  platform::MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kInstanceName));

  const test::ProcessOutcome outcome = test::RunToExit(env.Join("app/launcher"), {c.verb, "5_0_1"},
                                                       env.Join("elsewhere"), kQuickLimit);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);

  versionmap::VersionMap map;
  std::string error;
  ASSERT_TRUE(
      versionmap::LoadVersionMapFile(env.Join(std::string("app/") + c.output), &map, &error))
      << error;
  EXPECT_EQ(map.count(c.listedFile), 1u);
  EXPECT_EQ(versionmap::ReadVersionField(env.Join(std::string("app/") + c.output), ""), "5_0_1");
  // The child's working directory stays without a map, which shows that the path comes from the
  // executable's place.
  EXPECT_FALSE(env.Exists(std::string("elsewhere/") + c.output));
  platform::ChannelMessage message;
  // No waiting is needed: the child has ended, so anything it sent would already be there.
  EXPECT_FALSE(endpoint.Receive(&message, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GeneratorModeProcessTest,
    ::testing::Values(GeneratorModeCase{"Launcher", "make_version", "launcher_version_map.txt",
                                        "cef/locales/x"},
                      GeneratorModeCase{"Dependence", "make_dependence_version",
                                        "dependence_version_map.txt", "dependence/d.bin"}),
    [](const ::testing::TestParamInfo<GeneratorModeCase>& param_info) {
      // The result becomes part of the test's name, so a new case name may hold only letters,
      // digits and underscores and must be unique.
      return std::string(param_info.param.name);
    });

// Not parameterised, so it registers without the "Modes/" prefix and does not clash with the suite
// above.
TEST(GeneratorModeProcessTest, LauncherMapDescribesTheLauncherItself) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("launcher", env.Join("launcher")));
  const test::ProcessOutcome outcome =
      test::RunToExit(env.Join("launcher"), {"make_version", ""}, env.path(), kQuickLimit);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);
  versionmap::VersionMap map;
  ASSERT_TRUE(versionmap::LoadVersionMapFile(env.Join("launcher_version_map.txt"), &map, nullptr));
  // Must be fatal and come first: operator[] below would insert an empty entry for a missing key
  // and hide the real failure.
  ASSERT_EQ(map.count("launcher"), 1u);
  EXPECT_EQ(map["launcher"].size, static_cast<int64_t>(fs::file_size(env.Join("launcher"))));
  // The empty version operand given above ends up as "1.0.0" in the map.
  EXPECT_EQ(versionmap::ReadVersionField(env.Join("launcher_version_map.txt"), ""), "1.0.0");
}

}  // namespace
}  // namespace kvx::app
