/*
 * Tests the parts of the self-replacement in temporary folders: starting a program, making and
 * starting the temporary copy, applying the two update lists, and the replace steps as a whole.
 * Where a started program matters, the marker program stands in for it and leaves its working
 * directory and arguments in a file, which the tests poll for and split into lines. The list tests
 * write a list and its sources under "update", apply it, and compare the counts with what is on
 * disk.
 */
#include "app/self_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "process_runner.h"
#include "support/temp_dir.h"
#include "versionmap/version_map.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Reached only when a started program hangs or never writes its marker; the polling waits return
// earlier.
constexpr milliseconds kProcessLimit{20000};

// The replace steps work on paths relative to the working directory, which belongs to the whole
// process. This guard changes it for one block and restores it on every way out, so later tests
// and the removal of the temporary folder are not affected.
class ScopedWorkingDirectory {
 public:
  // The old directory is read in the initialiser list, before the body changes it.
  explicit ScopedWorkingDirectory(const std::string& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

bool IsExecutable(const std::string& path) {
  std::error_code ec;
  return (fs::status(path, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Replaces the whole mode: bits that are not given are cleared, which is how a test takes the
// execute bit away.
void SetMode(const std::string& path, fs::perms mode) {
  fs::permissions(path, mode, fs::perm_options::replace);
}

// Resolves symbolic links to match what getcwd reports in the marker; the path has to exist,
// otherwise this throws.
std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

// Element 0 is the working directory, element 1 is argv[0] and the arguments follow. Empty lines
// are kept, so an empty argument still counts: "/w\n/m\na b\n\n" gives "/w", "/m", "a b" and "".
std::vector<std::string> MarkerLines(const test::TempDir& dir, const std::string& folder) {
  std::vector<std::string> lines;
  std::string text = dir.Read(folder + "/marker.txt");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A failed write marks the test as failed but ends only this helper.
void WriteList(const test::TempDir& dir, const std::string& relative,
               const std::vector<std::string>& entries) {
  ASSERT_TRUE(versionmap::WritePathList(dir.Join(relative), entries));
}

// ---- RunProgram ----------------------------------------------------------

TEST(RunProgramTest, EmptyProgramDoesNothing) { EXPECT_FALSE(RunProgram("")); }

// The start fails inside the call, and the caller learns of it from the false result.
TEST(RunProgramTest, MissingProgramFailsQuietly) {
  test::TempDir dir;
  EXPECT_FALSE(RunProgram(dir.Join("no-such-program"), {"x"}, dir.path()));
}

TEST(RunProgramTest, StartsInGivenFolderWithArguments) {
  test::TempDir dir;
  fs::create_directories(dir.Join("work"));
  ASSERT_TRUE(test::CopyBinary("kvx_test_marker", dir.Join("marker")));
  // One argument holds a space and one is empty: a start through a command line without quoting
  // would split the first and lose the second.
  ASSERT_TRUE(RunProgram(dir.Join("marker"), {"a b", ""}, dir.Join("work")));
  ASSERT_TRUE(test::WaitUntil([&] { return dir.Exists("work/marker.txt"); }, kProcessLimit));
  const std::vector<std::string> lines = MarkerLines(dir, "work");
  // Working directory, argv[0] and the two arguments. The check is fatal because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], Canonical(dir.Join("work")));
  // Arguments arrive as they are, spaces and empty ones included.
  EXPECT_EQ(lines[2], "a b");
  EXPECT_EQ(lines[3], "");
}

// ---- PrepareSelfReplace --------------------------------------------------

struct PrepareCase {
  const char* name;
  // Whether a new launcher waits; it decides if the first two operands are filled or empty.
  bool launcherUpdate;
  std::string program;
  // What follows argv[0], in order. Operands are told apart by position, so unused ones are listed
  // as empty strings.
  std::vector<std::string> expectedArguments;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class PrepareSelfReplaceTest : public ::testing::TestWithParam<PrepareCase> {};

// The launcher here is the marker program, so the started temporary copy
// records its own arguments instead of replacing anything.
TEST_P(PrepareSelfReplaceTest, StartsExecutableTemporaryCopyWithReplaceArguments) {
  const PrepareCase& c = GetParam();
  test::TempDir dir;
  fs::create_directories(dir.Join("app"));
  ASSERT_TRUE(test::CopyBinary("kvx_test_marker", dir.Join("app/launcher")));

  // Needed before the copy is started, since the detached process is collected below as a child of
  // this one.
  ASSERT_TRUE(test::AdoptOrphanedDescendants());
  ASSERT_TRUE(PrepareSelfReplace(c.program, c.launcherUpdate, dir.Join("app")));
  ASSERT_TRUE(test::WaitUntil([&] { return dir.Exists("app/marker.txt"); }, kProcessLimit));
  // Also keeps the tests apart: a copy left uncollected here could be picked up by a later wait
  // for any child.
  const test::ProcessOutcome outcome = test::WaitForChild(-1, kProcessLimit);
  EXPECT_TRUE(outcome.exited);

  // Still there because the marker program, unlike the real launcher, does not delete itself.
  EXPECT_TRUE(IsExecutable(dir.Join("app/launcher_temp")));
  EXPECT_EQ(dir.Read("app/launcher_temp"), dir.Read("app/launcher"));
  const std::vector<std::string> lines = MarkerLines(dir, "app");
  ASSERT_EQ(lines.size(), 2 + c.expectedArguments.size());
  EXPECT_EQ(lines[0], Canonical(dir.Join("app")));
  // Only the file name is compared, which leaves open whether the copy is started by a relative or
  // a full path.
  EXPECT_EQ(fs::path(lines[1]).filename(), "launcher_temp");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.expectedArguments);
}

// Both cases expect six marker lines: directory, argv[0] and four arguments. In the second case
// three of the four are empty, and they must still arrive to keep the positions.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareSelfReplaceTest,
    ::testing::Values(PrepareCase{"LauncherUpdateAndRestart",
                                  true,
                                  "./launcher",
                                  {"replace", "update/launcher", "launcher", "./launcher"}},
                      PrepareCase{"NothingToReplaceNoRestart", false, "", {"replace", "", "", ""}}),
    [](const ::testing::TestParamInfo<PrepareCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The folder holds no launcher to copy, so the call must report failure and leave no temporary
// file behind.
TEST(PrepareSelfReplaceMissingLauncherTest, StartsNothing) {
  test::TempDir dir;
  EXPECT_FALSE(PrepareSelfReplace("", true, dir.path()));
  EXPECT_FALSE(dir.Exists("launcher_temp"));
}

// ---- browser runtime list ------------------------------------------------

TEST(ApplyCefUpdateListTest, MovesFilesCreatingFoldersAndRefusesEscapes) {
  test::TempDir dir;
  fs::create_directories(dir.Join("app"));
  dir.Write("app/update/cef/locales/a.pak", "new a");
  dir.Write("app/update/cef/b.bin", "new b");
  dir.Write("app/cef/b.bin", "old b");
  // Gives "../evil" a source that really exists, so that only the refusal can keep it from being
  // copied.
  dir.Write("app/evil", "update/../evil resolves here");
  // Six entries: two can be applied, one in a folder still to be created and one over an existing
  // file. The other four are a parent path, an absolute path, a backslash and a missing source,
  // which makes 2 applied and 4 refused.
  WriteList(dir, "app/update/cef_update.txt",
            {"cef/locales/a.pak", "../evil", "/abs", "cef\\x", "cef/missing.pak", "cef/b.bin"});

  const ListApplyResult result = ApplyCefUpdateList(dir.Join("app"));
  EXPECT_TRUE(result.listFound);
  EXPECT_EQ(result.applied, 2u);
  // The escapes, and the file that is not there: it can never be copied.
  EXPECT_EQ(result.refused, 4u);
  EXPECT_EQ(result.failed, 0u);

  EXPECT_EQ(dir.Read("app/cef/locales/a.pak"), "new a");
  EXPECT_EQ(dir.Read("app/cef/b.bin"), "new b");
  EXPECT_FALSE(dir.Exists("app/update/cef/locales/a.pak"));
  EXPECT_FALSE(dir.Exists("app/update/cef/b.bin"));
  // The refused entry touched nothing, outside or inside.
  EXPECT_FALSE(dir.Exists("evil"));
  EXPECT_EQ(dir.Read("app/evil"), "update/../evil resolves here");
  EXPECT_FALSE(dir.Exists("app/update/cef_update.txt"));
}

// A copy that fails stays owed: the list keeps that entry alone (the others
// are in place and their sources gone) and the next start retries it.
TEST(ApplyCefUpdateListTest, FailedCopyStaysInTheListForTheNextStart) {
  test::TempDir dir;
  dir.Write("update/cef/a.pak", "new a");
  dir.Write("update/cef/b.pak", "new b");
  // A folder that is not empty cannot be overwritten by a file. The source exists, so this counts
  // as failed, which may be retried, and not as refused.
  dir.Write("cef/b.pak/blocker", "a folder stands where the file goes");
  WriteList(dir, "update/cef_update.txt", {"cef/a.pak", "cef/b.pak"});

  ListApplyResult result = ApplyCefUpdateList(dir.path());
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.failed, 1u);
  std::vector<std::string> left;
  // The list is rewritten, not just kept: "cef/a.pak" is in place and its source is gone, so
  // leaving it in would turn it into a missing file at the next start.
  ASSERT_TRUE(versionmap::ReadPathList(dir.Join("update/cef_update.txt"), &left));
  EXPECT_EQ(left, std::vector<std::string>{"cef/b.pak"});
  EXPECT_EQ(dir.Read("cef/a.pak"), "new a");
  EXPECT_EQ(dir.Read("update/cef/b.pak"), "new b");

  // With the obstacle gone, the second call works from the shortened list alone and removes it
  // once nothing is owed.
  fs::remove_all(dir.Join("cef/b.pak"));
  result = ApplyCefUpdateList(dir.path());
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(dir.Read("cef/b.pak"), "new b");
  EXPECT_FALSE(dir.Exists("update/cef_update.txt"));
}

TEST(ApplyCefUpdateListTest, ReplacedFileKeepsItsMode) {
  test::TempDir dir;
  dir.Write("update/cef/helper", "new helper");
  dir.Write("cef/helper", "old helper");
  // The modes differ on purpose: the new file has no execute bit and the old one has it, so an
  // executable result can only come from the replaced file.
  SetMode(dir.Join("update/cef/helper"), fs::perms::owner_read | fs::perms::owner_write);
  SetMode(dir.Join("cef/helper"), fs::perms::owner_all);
  WriteList(dir, "update/cef_update.txt", {"cef/helper"});

  ApplyCefUpdateList(dir.path());
  EXPECT_EQ(dir.Read("cef/helper"), "new helper");
  EXPECT_TRUE(IsExecutable(dir.Join("cef/helper")));
}

TEST(ApplyCefUpdateListTest, NoListOrNotAnArrayDoesNothing) {
  test::TempDir dir;
  EXPECT_FALSE(ApplyCefUpdateList(dir.path()).listFound);

  // Valid JSON, but an object. Its key names a file that exists, so a reader that took keys for
  // entries would move it and be noticed.
  dir.Write("update/cef_update.txt", "{\"cef/a\": 1}");
  dir.Write("update/cef/a", "x");
  EXPECT_FALSE(ApplyCefUpdateList(dir.path()).listFound);
  EXPECT_TRUE(dir.Exists("update/cef/a"));
  EXPECT_FALSE(dir.Exists("cef/a"));
}

// ---- font list -----------------------------------------------------------

TEST(ApplyFontUpdateListTest, CopiesToFontsFolderAndWorkingFolder) {
  // The isolated environment places the user's data folder under "xdg-data", so the fonts land in
  // the test folder.
  test::IsolatedEnvironment env;
  fs::create_directories(env.Join("app"));
  env.Write("app/update/LomaN.ttf", "loma");
  env.Write("app/update/LomaB.ttf", "loma bold");
  WriteList(env, "app/update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"});

  const ListApplyResult result = ApplyFontUpdateList(env.Join("app"));
  EXPECT_EQ(result.applied, 2u);
  EXPECT_EQ(result.failed, 0u);
  // The fonts folder did not exist before.
  EXPECT_EQ(env.Read("xdg-data/fonts/LomaN.ttf"), "loma");
  EXPECT_EQ(env.Read("xdg-data/fonts/LomaB.ttf"), "loma bold");
  EXPECT_EQ(env.Read("app/LomaN.ttf"), "loma");
  EXPECT_EQ(env.Read("app/LomaB.ttf"), "loma bold");
  EXPECT_FALSE(env.Exists("app/update/LomaN.ttf"));
  EXPECT_FALSE(env.Exists("app/update/LomaB.ttf"));
  EXPECT_FALSE(env.Exists("app/update/font_update.txt"));
}

TEST(ApplyFontUpdateListTest, FailureKeepsListAndSource) {
  test::IsolatedEnvironment env;
  // A regular file where the fonts folder should be: no font can get there.
  env.Write("xdg-data/fonts", "not a folder");
  env.Write("update/LomaN.ttf", "loma");
  WriteList(env, "update/font_update.txt", {"LomaN.ttf"});

  const ListApplyResult result = ApplyFontUpdateList(env.path());
  EXPECT_EQ(result.failed, 1u);
  EXPECT_EQ(result.applied, 0u);
  EXPECT_TRUE(env.Exists("update/font_update.txt"));
  EXPECT_EQ(env.Read("update/LomaN.ttf"), "loma");
  // A font that cannot reach the fonts folder is not left half installed: the working folder gets
  // no copy either.
  EXPECT_FALSE(env.Exists("LomaN.ttf"));
}

// A font whose file is gone can never be installed; keeping it would hold
// the list (and a replacement at every exit) for ever.
TEST(ApplyFontUpdateListTest, MissingSourceIsDroppedFromTheList) {
  test::IsolatedEnvironment env;
  env.Write("update/LomaN.ttf", "loma");
  WriteList(env, "update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"});

  const ListApplyResult result = ApplyFontUpdateList(env.path());
  EXPECT_EQ(result.applied, 1u);
  // The missing "LomaB.ttf" counts as refused, not failed. With no failure left, the list can be
  // deleted.
  EXPECT_EQ(result.refused, 1u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_FALSE(env.Exists("update/font_update.txt"));
  EXPECT_EQ(env.Read("xdg-data/fonts/LomaN.ttf"), "loma");
}

TEST(ApplyFontUpdateListTest, RefusesEntriesThatAreNotPlainFileNames) {
  test::IsolatedEnvironment env;
  fs::create_directories(env.Join("app"));
  env.Write("app/update/sub/x.ttf", "nested");
  env.Write("app/x.ttf", "update/../x.ttf resolves here");
  env.Write("app/update/LomaN.ttf", "loma");
  // Six bad names and one good one: a parent path, a subfolder with each kind of slash, two dots,
  // one dot and an empty name. Unlike the browser list, this one takes no subfolders at all.
  WriteList(env, "app/update/font_update.txt",
            {"../x.ttf", "sub/x.ttf", "sub\\x.ttf", "..", ".", "", "LomaN.ttf"});

  const ListApplyResult result = ApplyFontUpdateList(env.Join("app"));
  EXPECT_EQ(result.refused, 6u);
  EXPECT_EQ(result.applied, 1u);
  EXPECT_EQ(result.failed, 0u);
  // The places a wrongly accepted entry could reach: above the working folder, above the fonts
  // folder, or inside it with the folder part cut off.
  EXPECT_FALSE(env.Exists("x.ttf"));
  EXPECT_FALSE(env.Exists("xdg-data/x.ttf"));
  EXPECT_FALSE(env.Exists("xdg-data/fonts/x.ttf"));
  EXPECT_EQ(env.Read("app/update/sub/x.ttf"), "nested");
  EXPECT_EQ(env.Read("app/x.ttf"), "update/../x.ttf resolves here");
  EXPECT_EQ(env.Read("xdg-data/fonts/LomaN.ttf"), "loma");
  // A refused entry can never succeed, so it does not hold the list back.
  EXPECT_FALSE(env.Exists("app/update/font_update.txt"));
}

// ---- the replace steps ---------------------------------------------------

TEST(RunReplaceStepsTest, ReplacesLauncherKeepingItExecutable) {
  test::IsolatedEnvironment env;
  env.Write("launcher", "old launcher");
  env.Write("update/launcher", "new launcher");
  SetMode(env.Join("launcher"), fs::perms::owner_all);
  // The new launcher comes without an execute bit, so the check below fails unless the old file's
  // mode is carried over.
  SetMode(env.Join("update/launcher"), fs::perms::owner_read | fs::perms::owner_write);
  env.Write("update/cef/a.pak", "a");
  WriteList(env, "update/cef_update.txt", {"cef/a.pak"});

  {
    // The inner block ends before the checks and before the environment is removed, so neither
    // happens from inside the changed directory.
    ScopedWorkingDirectory cwd(env.path());
    // The wait is passed as zero here, which spares the tests the finisher's delay. The empty
    // third operand starts nothing.
    RunReplaceSteps({"update/launcher", "launcher", ""}, milliseconds(0));
  }
  EXPECT_EQ(env.Read("launcher"), "new launcher");
  EXPECT_TRUE(IsExecutable(env.Join("launcher")));
  EXPECT_EQ(env.Read("cef/a.pak"), "a");
  EXPECT_FALSE(env.Exists("update/cef_update.txt"));
  // What the replacement consumed does not stay behind.
  EXPECT_FALSE(env.Exists("update/launcher"));
  EXPECT_FALSE(env.Exists("update/cef/a.pak"));
}

// Each call lacks one half of the pair. Both must leave the old launcher and the waiting update as
// they were, since a source or a target alone does not make a replacement.
TEST(RunReplaceStepsTest, CopiesOnlyWithBothSourceAndDestination) {
  test::IsolatedEnvironment env;
  env.Write("launcher", "old launcher");
  env.Write("update/launcher", "new launcher");
  {
    ScopedWorkingDirectory cwd(env.path());
    RunReplaceSteps({"update/launcher", "", ""}, milliseconds(0));
    RunReplaceSteps({"", "launcher", ""}, milliseconds(0));
  }
  EXPECT_EQ(env.Read("launcher"), "old launcher");
  EXPECT_EQ(env.Read("update/launcher"), "new launcher");
}

TEST(RunReplaceStepsTest, StartsProgramInWorkingDirectory) {
  test::IsolatedEnvironment env;
  ASSERT_TRUE(test::CopyBinary("kvx_test_marker", env.Join("game")));
  {
    ScopedWorkingDirectory cwd(env.path());
    // Empty source and destination skip the copy, and with no lists present only the start
    // remains. "./game" is found through the working directory set above.
    RunReplaceSteps({"", "", "./game"}, milliseconds(0));
  }
  // The steps return without waiting for the program, so its marker has to be polled for.
  ASSERT_TRUE(test::WaitUntil([&] { return env.Exists("marker.txt"); }, kProcessLimit));
  const std::vector<std::string> lines = MarkerLines(env, ".");
  ASSERT_EQ(lines.size(), 2u);  // started without arguments
  EXPECT_EQ(lines[0], Canonical(env.path()));
}

}  // namespace
}  // namespace kvx::app
