/*
 * Runs the release, launcher release, diff and apply commands in process on small builds in a
 * temporary folder, and checks their exit codes, messages and files. RunCommand captures what a
 * command prints, and GameReleaseTest supplies an old and a new build with the arguments to
 * release one against the other. Published files are compared with digests computed here, and
 * patches are proved by applying them to the old files. Failure tests also look for leftovers,
 * since a release must appear complete or not at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "patch/md5.h"
#include "patch/patch_apply.h"
#include "platform/platform.h"
#include "support/compiled_program.h"
#include "support/temp_dir.h"
#include "tools/release_builder.h"
#include "tools/release_commands.h"
#include "tools/release_staging.h"
#include "versionmap/version_map.h"

namespace kvx::tools {
namespace {

namespace fs = std::filesystem;

// In these tests code 0 means success, 1 a failed command and 2 a usage error, with the reason in
// `err`.
struct CommandResult {
  int code;
  std::string out;
  std::string err;
};

// Takes the command as a function pointer, so the four commands share one path and their output is
// caught in strings instead of going to the console.
CommandResult RunCommand(int (*command)(const CommandArgs&, std::ostream&, std::ostream&),
                         const CommandArgs& args) {
  std::ostringstream out, err;
  const int code = command(args, out, err);
  return {code, out.str(), err.str()};
}

// Makes repeatable bytes that look random: the same size and seed give the same content on any
// platform, because unsigned arithmetic wraps. Such data hardly compresses, so a small patch must
// come from reusing the old file.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // Takes the top byte of the state, because the low bits of a generator that wraps at a power
    // of two repeat after a short cycle.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A digest map of a folder, made independently of the release code.
versionmap::VersionMap HashFolder(const std::string& folder) {
  versionmap::VersionMap map;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    versionmap::VersionEntry value;
    EXPECT_TRUE(patch::ComputeFileMd5(entry.path().string(), &value.md5, &value.size));
    // Keys are relative to the folder and use forward slashes on every platform, as in the
    // published map; otherwise nested files such as data/level.bin would not match on Windows.
    map[entry.path().lexically_relative(folder).generic_string()] = value;
  }
  return map;
}

std::set<std::string> Keys(const versionmap::VersionMap& map) {
  std::set<std::string> keys;
  for (const auto& [key, value] : map) keys.insert(key);
  return keys;
}

// Searches for the name plus ".partial" anywhere in a sibling's name, so a staging folder with
// something added before or after that text is found too.
void ExpectNoStagingFolder(const test::TempDir& dir, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(name + ".partial"), std::string::npos)
        << "staging folder left behind: " << entry.path();
  }
}

// Nothing at the output path and no staging folder beside it.
void ExpectNoOutput(const test::TempDir& dir, const std::string& name) {
  EXPECT_FALSE(fs::exists(dir.Join(name))) << name << " must not exist";
  ExpectNoStagingFolder(dir, name);
}

// Two builds of a game: v1 (installed by players) and v2 (being released).
class GameReleaseTest : public ::testing::Test {
 protected:
  // The pairs cover the cases a release must tell apart: changed in place, changed by insertion,
  // unchanged, too small to be worth a patch, present only in v1 and present only in v2.
  void SetUp() override {
    const std::string exe = platform::ExecutableName("KORV");
    const std::string game = Pattern(400000, 1);
    std::string gameV2 = game;
    // Overwrites bytes 1000 to 1063 and keeps the length at 400000, so the size alone does not
    // reveal this change.
    gameV2.replace(1000, 64, Pattern(64, 2));
    const std::string level = Pattern(300000, 3);
    // Inserts 5000 bytes in the middle, giving 305000. The second half is the same data moved by
    // 5000, so a small patch has to find matches at shifted positions.
    const std::string levelV2 = level.substr(0, 150000) + Pattern(5000, 4) + level.substr(150000);
    Build("v1", {{exe, game},
                 {"data/level.bin", level},
                 {"data/same.txt", "unchanged"},
                 {"data/tiny.txt", "abc"},
                 {"retired.txt", "only in v1"}});
    Build("v2", {{exe, gameV2},
                 {"data/level.bin", levelV2},
                 {"data/same.txt", "unchanged"},
                 {"data/tiny.txt", "xyz"},
                 {"data/sub/new.txt", "only in v2"}});
  }

  void Build(const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) dir_.Write(name + "/" + path, content);
  }

  // Other tests depend on this layout: the value of --out is at index 5, and --quiet comes last so
  // that it can be popped. Adding or moving an option means changing them as well.
  CommandArgs ReleaseArgs() const {
    return {"--new", dir_.Join("v2"), "--version",     "1_0_2", "--out",  dir_.Join("out"),
            "--old", dir_.Join("v1"), "--old-version", "1_0_1", "--quiet"};
  }

  test::TempDir dir_;
};

TEST_F(GameReleaseTest, PlanFromOldBuildIsTheChangedFilesAndPatchesRebuildThem) {
  const CommandResult result = RunCommand(RunReleaseCommand, ReleaseArgs());
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "") << "--quiet prints nothing";

  versionmap::VersionMap remote;
  std::string error;
  ASSERT_TRUE(versionmap::LoadVersionMapFile(dir_.Join("out/version_map.txt"), &remote, &error))
      << error;
  EXPECT_EQ(versionmap::VersionOf(remote), "1_0_2");

  // What a player with v1 installed downloads: exactly the changed and new
  // files; the retired one is reported as removed.
  versionmap::VersionMap local = HashFolder(dir_.Join("v1"));
  versionmap::VersionMap plan;
  std::vector<std::string> removed;
  // Sorts the files by comparing v1 with the release: changed and new ones go into the plan, those
  // missing from the release into the removed list. The file data/same.txt belongs in neither.
  versionmap::CompareVersionMaps(&local, remote, &plan, &removed);
  const std::string exe = platform::ExecutableName("KORV");
  EXPECT_EQ(Keys(plan),
            (std::set<std::string>{exe, "data/level.bin", "data/tiny.txt", "data/sub/new.txt"}));
  EXPECT_EQ(removed, std::vector<std::string>{"retired.txt"});

  // The published files are the v2 files.
  versionmap::VersionMap published = HashFolder(dir_.Join("v2"));
  for (const auto& [path, entry] : published) {
    // Checked first because indexing the map with a missing key would insert an empty entry, and
    // the failure would then show up as a wrong digest.
    ASSERT_TRUE(remote.count(path)) << path;
    EXPECT_EQ(remote[path].md5, entry.md5) << path;
    EXPECT_EQ(remote[path].size, entry.size) << path;
    EXPECT_EQ(dir_.Read("out/" + path), dir_.Read("v2/" + path)) << path;
  }

  // The executable changed and has a patch, so every patch ends in ".patch".
  versionmap::VersionMap patches;
  ASSERT_TRUE(versionmap::LoadVersionMapFile(dir_.Join("out/patchs/1_0_1/patch_list.txt"), &patches,
                                             &error))
      << error;
  EXPECT_EQ(Keys(patches), (std::set<std::string>{exe, "data/level.bin"}))
      << "a file only in v2 has no patch; a patch not smaller than its file is not shipped";
  // The patch list describes the patch files themselves, so its digest and size are compared with
  // the patch on disk. The digest of the rebuilt file comes from the version map.
  for (const auto& [path, entry] : patches) {
    SCOPED_TRACE(path);
    const std::string patchPath = dir_.Join("out/patchs/1_0_1/" + path + ".patch");
    std::string digest;
    int64_t size = 0;
    ASSERT_TRUE(patch::ComputeFileMd5(patchPath, &digest, &size));
    EXPECT_EQ(digest, entry.md5);
    EXPECT_EQ(size, entry.size);
    EXPECT_LT(size, remote[path].size);

    int detail = 0;
    // The patch is applied twice, by the streaming and by the in-memory code, into separate files.
    // Both must reproduce the published digest.
    ASSERT_EQ(patch::ApplyPatchStreaming(dir_.Join("v1/" + path), dir_.Join("patched"), patchPath,
                                         &detail),
              0);
    EXPECT_TRUE(patch::FileMatchesMd5(dir_.Join("patched"), remote[path].md5, &digest, &size));
    ASSERT_EQ(patch::ApplyPatchInMemory(dir_.Join("v1/" + path), dir_.Join("patched2"), patchPath),
              0);
    EXPECT_TRUE(patch::FileMatchesMd5(dir_.Join("patched2"), remote[path].md5, &digest, &size));
  }
  EXPECT_FALSE(fs::exists(dir_.Join("out/patchs/1_0_1/data/tiny.txt.patch")));
  ExpectNoStagingFolder(dir_, "out");
}

// A release whose executable is a compiled program rebuilt with changed
// functions, beside data files: every changed file is diffed (several at
// once), each diff reports its own lines, and the patches rebuild v2.
TEST_F(GameReleaseTest, CompiledExecutableIsPatchedBesideTheDataFiles) {
  const std::string exe = platform::ExecutableName("KORV");
  std::string oldProgram, newProgram, error;
  // Builds the program twice, the second time with the flag that changes its functions. Without a
  // usable compiler the test is skipped rather than failed.
  if (!test::CompileProgram(dir_.path(), "program_v1", false, &oldProgram, &error) ||
      !test::CompileProgram(dir_.path(), "program_v2", true, &newProgram, &error)) {
    GTEST_SKIP() << "no C compiler: " << error;
  }
  // Replaces the patterned executables from SetUp, while the data files of both builds stay as
  // they were.
  dir_.Write("v1/" + exe, dir_.Read("program_v1"));
  dir_.Write("v2/" + exe, dir_.Read("program_v2"));
  CommandArgs args = ReleaseArgs();
  args.pop_back();  // --quiet: the progress lines are what this test reads
  args.insert(args.end(), {"--memory-budget", "64"});
  const CommandResult result = RunCommand(RunReleaseCommand, args);
  ASSERT_EQ(result.code, 0) << result.err;
  for (const std::string& path :
       {exe, std::string("data/level.bin"), std::string("data/tiny.txt")}) {
    // Looks for the progress line that names the file. The list includes data/tiny.txt, which is
    // diffed although its patch turns out too large to ship.
    EXPECT_NE(result.out.find("] " + path + " ("), std::string::npos) << path << "\n" << result.out;
  }
  EXPECT_NE(result.out.find("] " + exe + ": patch "), std::string::npos) << result.out;

  for (const std::string& path : {exe, std::string("data/level.bin")}) {
    SCOPED_TRACE(path);
    const std::string patchPath = dir_.Join("out/patchs/1_0_1/" + path + ".patch");
    ASSERT_TRUE(fs::exists(patchPath));
    // A finished patch must not leave its temporary ".partial" file in the folder that gets
    // published.
    EXPECT_FALSE(fs::exists(patchPath + ".partial"));
    int detail = 0;
    ASSERT_EQ(patch::ApplyPatchStreaming(dir_.Join("v1/" + path), dir_.Join("patched"), patchPath,
                                         &detail),
              0);
    // Compares inside EXPECT_TRUE so that a mismatch does not print two large binary strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(dir_.Read("patched") == dir_.Read("v2/" + path));
  }
}

TEST_F(GameReleaseTest, BadMemoryBudgetIsAUsageError) {
  // Covers zero, a negative number, a word and a number beyond the accepted range. Each must end
  // with code 2, name the option and write no output.
  for (const char* budget : {"0", "-5", "lots", "99999999999"}) {
    CommandArgs args = ReleaseArgs();
    args.insert(args.end(), {"--memory-budget", budget});
    const CommandResult result = RunCommand(RunReleaseCommand, args);
    EXPECT_EQ(result.code, 2) << budget;
    EXPECT_NE(result.err.find("--memory-budget"), std::string::npos) << result.err;
  }
  ExpectNoOutput(dir_, "out");
}

TEST_F(GameReleaseTest, UnchangedExecutableMakesEveryPatchQvdiff) {
  const std::string exe = platform::ExecutableName("KORV");
  // Makes the executable identical in both builds, so it gets no patch. The patches of the other
  // files then take the suffix ".qvdiff" instead of ".patch".
  dir_.Write("v2/" + exe, dir_.Read("v1/" + exe));
  ASSERT_EQ(RunCommand(RunReleaseCommand, ReleaseArgs()).code, 0);
  EXPECT_FALSE(fs::exists(dir_.Join("out/patchs/1_0_1/" + exe + ".patch")))
      << "the launcher probes this file to choose the suffix";
  EXPECT_TRUE(fs::exists(dir_.Join("out/patchs/1_0_1/data/level.bin.qvdiff")));
  EXPECT_FALSE(fs::exists(dir_.Join("out/patchs/1_0_1/data/level.bin.patch")));
}

TEST_F(GameReleaseTest, ReleaseWithoutOldBuildHasNoPatches) {
  // Without --old there is nothing to diff against, so the patch folder must be absent altogether.
  // --quiet is left out too, because the closing message is checked.
  CommandArgs args = {"--new", dir_.Join("v2"), "--version", "1_0_2", "--out", dir_.Join("out")};
  const CommandResult result = RunCommand(RunReleaseCommand, args);
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("release 1_0_2 written"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(dir_.Join("out/patchs")));
  EXPECT_TRUE(fs::exists(dir_.Join("out/version_map.txt")));
}

TEST_F(GameReleaseTest, GateAnswerCarriesAddressesAndSwitches) {
  CommandArgs args = ReleaseArgs();
  const CommandArgs gate = {"--gate-out",
                            dir_.Join("gate/get/urls"),
                            "--dlc-addr",
                            "https://cdn1.example/game/",
                            "--dlc-addr",
                            "https://cdn2.example/game/",
                            "--launcher-dlc-addr",
                            "https://cdn1.example/launcher/",
                            "--patch-option",
                            "1",
                            "--use-web-extra-param",
                            "--trans-to-game",
                            "{\"mode\": 3}"};
  // The options are added to a normal release. Repeating --dlc-addr builds a list in the order
  // given, so the second address is found at index 1.
  args.insert(args.end(), gate.begin(), gate.end());
  const CommandResult result = RunCommand(RunReleaseCommand, args);
  ASSERT_EQ(result.code, 0) << result.err;

  Json::Value answer, others;
  ASSERT_TRUE(base::ReadJsonFile(dir_.Join("gate/get/urls"), &answer));
  ASSERT_TRUE(answer["DlcAddr"].isArray());
  EXPECT_EQ(answer["DlcAddr"].size(), 2u);
  EXPECT_EQ(answer["DlcAddr"][1].asString(), "https://cdn2.example/game/");
  ASSERT_TRUE(answer["Others"].isString()) << "the launcher parses Others from a string";
  // Others is JSON text inside a JSON string and has to be parsed a second time before its members
  // can be read.
  ASSERT_TRUE(base::ParseJson(answer["Others"].asString(), &others));
  EXPECT_EQ(others["DlcAddr"][0].asString(), "https://cdn1.example/launcher/");
  EXPECT_EQ(others["PatchOption"].asInt(), 1);
  EXPECT_TRUE(others["UseWebExtraParam"].asBool());
  EXPECT_EQ(others["TransToGame"]["mode"].asInt(), 3);
  // A switch that was not given must be left out of the answer, not written as false.
  EXPECT_FALSE(others.isMember("PreDlcCheck"));
}

TEST_F(GameReleaseTest, GateAnswerInTheCurrentFolder) {
  const std::string previous = fs::current_path().string();
  // The gate file is given as a bare name without a folder part, so it must land in the current
  // folder, which is the temporary one for the length of the command.
  fs::current_path(dir_.path());
  CommandArgs args = ReleaseArgs();
  for (const char* arg : {"--gate-out", "urls", "--dlc-addr", "http://127.0.0.1:8080/"}) {
    args.push_back(arg);
  }
  const CommandResult result = RunCommand(RunReleaseCommand, args);
  // Restored before the first assertion. The current folder belongs to the whole process, and a
  // failing ASSERT returns at once, which would leave later tests in a folder that is about to be
  // deleted.
  fs::current_path(previous);
  ASSERT_EQ(result.code, 0) << result.err;
  Json::Value answer;
  ASSERT_TRUE(base::ReadJsonFile(dir_.Join("urls"), &answer));
  EXPECT_EQ(answer["DlcAddr"][0].asString(), "http://127.0.0.1:8080/");
}

// A normal set of arguments with one thing wrong: `replace` swaps the values of options already
// there, `extra` appends new ones, and `message` is text the error must contain.
struct BadRelease {
  const char* name;
  std::vector<std::string> replace;  // option, value pairs replacing the defaults
  std::vector<std::string> extra;
  const char* message;
};

TEST_F(GameReleaseTest, BadInputsFailClearlyAndLeaveNoOutput) {
  const BadRelease cases[] = {
      {"dotted version", {"--version", "1.0.2"}, {}, "bad version \"1.0.2\""},
      {"two-part version", {"--version", "1_0"}, {}, "bad version"},
      {"words as version", {"--version", "a_b_c"}, {}, "bad version"},
      {"signed version", {"--version", "-1_0_2"}, {}, "bad version"},
      {"bad old version", {"--old-version", "1.0.1"}, {}, "bad version \"1.0.1\""},
      {"old version equals new", {"--old-version", "1_0_2"}, {}, "is the version being released"},
      {"missing new build", {"--new", "/nonexistent/kvx/build"}, {}, "folder not found"},
      {"missing old build", {"--old", "/nonexistent/kvx/old"}, {}, "old build folder not found"},
      {"old without version", {}, {"--old", "/tmp"}, "every --old needs one --old-version"},
      {"gate switch without gate file", {}, {"--dlc-addr", "https://x/"}, "add --gate-out"},
      {"gate file without addresses", {}, {"--gate-out", "gate.json"}, "at least one --dlc-addr"},
      {"address that is not http", {}, {"--gate-out", "g", "--dlc-addr", "ftp://x/"}, "http://"},
      {"unknown option", {}, {"--frobnicate"}, "unknown option --frobnicate"},
  };
  for (const BadRelease& c : cases) {
    SCOPED_TRACE(c.name);
    CommandArgs args = ReleaseArgs();
    for (size_t i = 0; i < c.replace.size(); i += 2) {
      // Finds the option by name and overwrites the value after it: "--version" at index 2 gets
      // its new value at index 3. The bound k + 1 keeps that write inside the list.
      for (size_t k = 0; k + 1 < args.size(); ++k) {
        if (args[k] == c.replace[i]) args[k + 1] = c.replace[i + 1];
      }
    }
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CommandResult result = RunCommand(RunReleaseCommand, args);
    // Usage errors and failed checks are mixed in the table, so no particular code is expected,
    // just one other than zero.
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The cases share one folder, so output left by one of them would also make the next fail for
    // the wrong reason.
    ExpectNoOutput(dir_, "out");
  }
}

TEST_F(GameReleaseTest, RefusesExistingOutputAndReservedNames) {
  dir_.Write("out/keep.txt", "an earlier release");
  CommandResult result = RunCommand(RunReleaseCommand, ReleaseArgs());
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("already exists"), std::string::npos) << result.err;
  // Refusing is not enough: the earlier release must keep its content.
  EXPECT_EQ(dir_.Read("out/keep.txt"), "an earlier release");

  CommandArgs inside = ReleaseArgs();
  // Index 5 is the value of --out in ReleaseArgs. Output inside the build folder would mix the
  // release with its own input.
  inside[5] = dir_.Join("v2/site/out");  // --out inside the new build
  result = RunCommand(RunReleaseCommand, inside);
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("inside the build folder"), std::string::npos) << result.err;
  // The refusal has to come before the creation of parent folders, so not even v2/site may appear.
  EXPECT_FALSE(fs::exists(dir_.Join("v2/site")));

  // Clears the earlier output first, or the command would stop at "already exists" and never reach
  // the check for reserved names.
  fs::remove_all(dir_.Join("out"));
  dir_.Write("v2/version_map.txt", "{}");  // e.g. an installed game folder
  result = RunCommand(RunReleaseCommand, ReleaseArgs());
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("version_map.txt"), std::string::npos) << result.err;
  ExpectNoOutput(dir_, "out");
}

// Leaving the inner block destroys a staging folder that was never committed, which must delete it
// with the file inside. A second staging for the same target then succeeds and is committed.
TEST(StagingFolderTest, UncommittedStagingLeavesNothing) {
  test::TempDir dir;
  std::string error;
  std::string stagingPath;
  {
    StagingFolder staging;
    ASSERT_TRUE(staging.Create(dir.Join("root"), &error)) << error;
    stagingPath = staging.path();
    ASSERT_TRUE(base::WriteWholeFile(base::JoinPath(staging.path(), "half.txt"), "written"));
    EXPECT_FALSE(fs::exists(dir.Join("root"))) << "nothing appears before the commit";
  }
  EXPECT_FALSE(fs::exists(stagingPath));
  ExpectNoOutput(dir, "root");

  StagingFolder staging;
  ASSERT_TRUE(staging.Create(dir.Join("root"), &error)) << error;
  ASSERT_TRUE(base::WriteWholeFile(base::JoinPath(staging.path(), "done.txt"), "complete"));
  // The content shows up under the final name at the commit, so a reader never finds a
  // half-written release there.
  ASSERT_TRUE(staging.Commit(&error)) << error;
  EXPECT_EQ(dir.Read("root/done.txt"), "complete");
}

TEST(LauncherReleaseTest, WritesFilesAndLauncherMap) {
  test::TempDir dir;
  const std::string exe = platform::ExecutableName("launcher");
  dir.Write("build/" + exe, Pattern(5000, 9));
  dir.Write("build/resources.zip", "zip");
  dir.Write("build/cef/locales/en.pak", "pak");
  // The launcher command accepts the dotted version "1.0.5", which the game release refuses. The
  // parent folder "site" does not exist beforehand, so the command has to create it.
  const CommandResult result = RunCommand(
      RunReleaseLauncherCommand,
      {"--dir", dir.Join("build"), "--version", "1.0.5", "--out", dir.Join("site/launcher")});
  ASSERT_EQ(result.code, 0) << result.err;

  const std::string mapPath = dir.Join("site/launcher/launcher_version_map.txt");
  versionmap::VersionMap map;
  std::string error;
  ASSERT_TRUE(versionmap::LoadVersionMapFile(mapPath, &map, &error)) << error;
  // The version passed in differs from the one expected, so "1.0.5" can only have come from the
  // map file.
  EXPECT_EQ(versionmap::ReadVersionField(mapPath, "1.0.0"), "1.0.5");
  // The map lists the three build files, nested path included, but not itself.
  EXPECT_EQ(Keys(map), (std::set<std::string>{exe, "resources.zip", "cef/locales/en.pak"}));
  EXPECT_EQ(map["cef/locales/en.pak"].md5, patch::Md5OfBytes("pak", 3));
  EXPECT_EQ(dir.Read("site/launcher/cef/locales/en.pak"), "pak");
}

TEST(LauncherReleaseTest, BadVersionAndReservedName) {
  test::TempDir dir;
  dir.Write("build/resources.zip", "zip");
  CommandResult result =
      RunCommand(RunReleaseLauncherCommand,
                 {"--dir", dir.Join("build"), "--version", "1-0-5", "--out", dir.Join("out")});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("bad version \"1-0-5\""), std::string::npos) << result.err;
  ExpectNoOutput(dir, "out");

  // The launcher writes a file of this name into its output, so a build that already contains one
  // is refused. The version "1_0_5" is valid here, which leaves the name as the cause.
  dir.Write("build/launcher_version_map.txt", "{}");
  result = RunCommand(RunReleaseLauncherCommand,
                      {"--dir", dir.Join("build"), "--version", "1_0_5", "--out", dir.Join("out")});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("launcher_version_map.txt"), std::string::npos) << result.err;
  ExpectNoOutput(dir, "out");

  // The reserved file is still in the build, yet the missing option is what gets reported:
  // arguments are checked before the folder, and the code is 2 instead of 1.
  result =
      RunCommand(RunReleaseLauncherCommand, {"--dir", dir.Join("build"), "--version", "1_0_5"});
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.err.find("missing --out"), std::string::npos) << result.err;
}

TEST(DiffApplyCommandTest, DiffThenApplyRebuildsTheFile) {
  test::TempDir dir;
  const std::string oldBytes = Pattern(200000, 5);
  // Replaces 1000 bytes at offset 90000 with the 8 bytes of "inserted", so the new file has 90000
  // + 8 + 109000 = 199008 bytes and its tail is shifted.
  const std::string newBytes = oldBytes.substr(0, 90000) + "inserted" + oldBytes.substr(91000);
  dir.Write("old", oldBytes);
  dir.Write("new", newBytes);
  CommandResult result =
      RunCommand(RunDiffCommand, {dir.Join("old"), dir.Join("new"), dir.Join("patch"), "--quiet"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // Nearly all of the new file can be copied from the old one, so the patch must stay under 10000
  // bytes; storing the content again would take far more.
  EXPECT_LT(base::FileSize(dir.Join("patch")), 10000);

  result = RunCommand(RunApplyCommand, {dir.Join("old"), dir.Join("out1"), dir.Join("patch")});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(dir.Read("out1") == newBytes);
  // Applies the same patch with the in-memory code to another output, so the first result cannot
  // stand in for the second.
  result = RunCommand(RunApplyCommand,
                      {dir.Join("old"), dir.Join("out2"), dir.Join("patch"), "--in-memory"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(dir.Read("out2") == newBytes);
}

TEST(DiffApplyCommandTest, FailuresReportCodesAndExitOne) {
  test::TempDir dir;
  dir.Write("old", "abc");
  // The length is given explicitly because a string built from the literal alone would stop at the
  // first zero byte and hold one byte instead of four.
  dir.Write("bad_patch", std::string("\x08\x00\x00\x00", 4));  // Lu only: no Lz
  CommandResult result =
      RunCommand(RunApplyCommand, {dir.Join("old"), dir.Join("new"), dir.Join("bad_patch")});
  EXPECT_EQ(result.code, 1);
  // The streaming code reports a detail beside the main code. The in-memory run below fails with
  // the same -1 and is checked without a detail.
  EXPECT_NE(result.err.find("code -1, detail -4"), std::string::npos) << result.err;

  result = RunCommand(RunApplyCommand,
                      {dir.Join("old"), dir.Join("new"), dir.Join("bad_patch"), "--in-memory"});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("code -1"), std::string::npos) << result.err;

  // The old file does not exist, and the message must name its path so that the user can see which
  // argument was wrong.
  result = RunCommand(RunDiffCommand, {dir.Join("missing"), dir.Join("old"), dir.Join("patch")});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("missing"), std::string::npos) << result.err;

  // Two paths where apply needs three: this is a usage error, so the code is 2 and the usage text
  // is printed.
  result = RunCommand(RunApplyCommand, {dir.Join("old"), dir.Join("new")});
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.err.find("usage: launcherctl apply"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kvx::tools
