/*
 * Checks the autostart calls against real files, with each test working in its own
 * IsolatedEnvironment. Setting an entry returns 1 when it was written, 0 when the stored command
 * already matches and -1 when the request fails. Reading returns the stored command, or an empty
 * string when nothing would be started. The tests play setting, reading and removing against each
 * other and against entries written by hand, and the last test feeds raw Exec values straight to
 * the splitter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/desktop_entry.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

constexpr char kName[] = "KVXLauncher";
// Relative to the environment's root. The file name is kName plus ".desktop", so the two constants
// have to change together.
constexpr char kEntry[] = "xdg-config/autostart/KVXLauncher.desktop";

TEST(AutoStartTest, WritesOnceThenReportsAlreadySet) {
  test::IsolatedEnvironment env;
  EXPECT_EQ(ReadAutoStartEntry(kName), "");
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 1);
  EXPECT_EQ(ReadAutoStartEntry(kName), "/opt/kvx/launcher");
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 0);
  // Another command under the same name replaces the stored one, which counts as a write and so
  // returns 1, not 0.
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx2/launcher"), 1);
  EXPECT_EQ(ReadAutoStartEntry(kName), "/opt/kvx2/launcher");
}

TEST(AutoStartTest, EntryIsAValidDesktopFile) {
  test::IsolatedEnvironment env;
  ASSERT_EQ(SetAutoStartEntry(kName, "/home/p/My Games/launcher"), 1);
  std::string content = env.Read(kEntry);
  // Searching backwards from position 0 is a prefix test, so the group header must be the very
  // first line. The searches below include the newline on both sides, so each key and value must
  // fill a whole line.
  EXPECT_EQ(content.rfind("[Desktop Entry]\n", 0), 0u) << content;
  EXPECT_NE(content.find("\nType=Application\n"), std::string::npos) << content;
  EXPECT_NE(content.find("\nName=KVXLauncher\n"), std::string::npos) << content;
  EXPECT_NE(content.find("\nExec=\"/home/p/My Games/launcher\"\n"), std::string::npos) << content;
}

TEST(AutoStartTest, PathsWithReservedCharactersRoundTrip) {
  test::IsolatedEnvironment env;
  const std::string paths[] = {
      "/opt/a b/launcher",  "/opt/\"quoted\"/launcher", "/opt/$HOME/`x`/launcher",
      "/opt/back\\slash/l", "/opt/100%/launcher",       "/opt/tab\there/launcher",
      "/opt/new\nline/l",   "/opt/semi;colon&amp|pipe", "/opt/'single'/launcher",
  };
  // All rounds share one environment, so each path must differ from the one before it: the first
  // call returns 1 only because the entry still holds the previous round's command.
  for (const std::string& path : paths) {
    ASSERT_EQ(SetAutoStartEntry(kName, path), 1) << path;
    EXPECT_EQ(ReadAutoStartEntry(kName), path);
    EXPECT_EQ(SetAutoStartEntry(kName, path), 0) << path;
  }
}

TEST(AutoStartTest, UnwritableFolderFails) {
  test::IsolatedEnvironment env;
  // A file where the autostart folder should be: no entry can be created
  // there, not even by root.
  env.Write("xdg-config/autostart", "not a folder");
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), -1);
  EXPECT_EQ(ReadAutoStartEntry(kName), "");
}

TEST(AutoStartTest, InvalidRequestsFail) {
  test::IsolatedEnvironment env;
  EXPECT_EQ(SetAutoStartEntry(kName, ""), -1);
  // Joined to the autostart folder, this name would lead to xdg-config/escape.desktop, which is
  // the path checked below.
  EXPECT_EQ(SetAutoStartEntry("../escape", "/opt/kvx/launcher"), -1);
  EXPECT_EQ(SetAutoStartEntry("", "/opt/kvx/launcher"), -1);
  EXPECT_FALSE(env.Exists("xdg-config/escape.desktop"));
}

TEST(AutoStartTest, RemoveDeletesTheEntry) {
  test::IsolatedEnvironment env;
  ASSERT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 1);
  EXPECT_TRUE(RemoveAutoStartEntry(kName));
  EXPECT_FALSE(env.Exists(kEntry));
  EXPECT_EQ(ReadAutoStartEntry(kName), "");
  EXPECT_TRUE(RemoveAutoStartEntry(kName)) << "already gone counts as removed";
}

TEST(AutoStartTest, EntriesWrittenByOthers) {
  test::IsolatedEnvironment env;
  // Unquoted single path: the same command.
  env.Write(kEntry, "[Desktop Entry]\nType=Application\nExec=/opt/kvx/launcher\n");
  EXPECT_EQ(ReadAutoStartEntry(kName), "/opt/kvx/launcher");
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 0);

  // A disabled entry starts nothing, so it is not "already set".
  env.Write(kEntry, "[Desktop Entry]\nExec=/opt/kvx/launcher\nHidden=true\n");
  EXPECT_EQ(ReadAutoStartEntry(kName), "");
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 1);
  EXPECT_EQ(ReadAutoStartEntry(kName), "/opt/kvx/launcher");

  // Exec in another group does not count; extra arguments are not our path.
  env.Write(kEntry, "[Other]\nExec=/opt/kvx/launcher\n[Desktop Entry]\nType=Application\n");
  EXPECT_EQ(ReadAutoStartEntry(kName), "");
  env.Write(kEntry, "[Desktop Entry]\nExec=/opt/kvx/launcher --hidden\n");
  EXPECT_EQ(ReadAutoStartEntry(kName), "/opt/kvx/launcher --hidden");
  // The stored command still ends in " --hidden", so it differs from the bare path and the entry
  // is rewritten.
  EXPECT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 1);
}

TEST(AutoStartTest, DefaultsToConfigFolderBelowHome) {
  test::IsolatedEnvironment env;
  // With this variable unset the folder must come from HOME, as .config below it.
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv home("HOME", env.Join("home"));
  ASSERT_EQ(SetAutoStartEntry(kName, "/opt/kvx/launcher"), 1);
  EXPECT_TRUE(env.Exists("home/.config/autostart/KVXLauncher.desktop"));
}

TEST(DesktopEntryTest, SplitsExecValues) {
  struct Case {
    std::string value;
    std::vector<std::string> arguments;
  };
  // Values are unescaped twice, first as a desktop file string and then as a quoted argument. Four
  // backslashes thus become two and then one, and two backslashes before a quote become one, which
  // then escapes the quote. Because the string pass comes first, "\s" is already a space when the
  // value is split, so a\sb gives two arguments.
  const Case cases[] = {
      {"/usr/bin/a", {"/usr/bin/a"}},
      {"a  b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"\"x\\\\\\\\y\"", {"x\\y"}},  // four backslashes in the file: one in the argument
      {"\"say \\\\\"hi\\\\\"\"", {"say \"hi\""}},
      {"100%%", {"100%"}},
      {"a\\sb", {"a", "b"}},  // \s is a space
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    ASSERT_TRUE(posix::SplitExecValue(c.value, &arguments)) << c.value;
    EXPECT_EQ(arguments, c.arguments) << c.value;
  }
  std::vector<std::string> arguments;
  // A quote that is never closed makes the whole value invalid, and the split reports false.
  EXPECT_FALSE(posix::SplitExecValue("\"open", &arguments));
}

}  // namespace
}  // namespace kvx::platform
