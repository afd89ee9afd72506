/*
 * Checks the two version map generators by running them on folders built for each test and reading
 * back the text they leave there. A test fills a TempDir, passes its path and a version to
 * MakeLauncherVersionMap or MakeDependenceVersionMap, checks the returned GeneratorStatus, then
 * reads the map from the same folder. The layout is pinned by comparing the whole text, while the
 * tests about which files are picked search it for single keys. Success is asserted before the map
 * is read, since its text says little after a failed run.
 */
#include "tools/version_map_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace kvx::tools {
namespace {

namespace fs = std::filesystem;

// Digests of the fixture contents.
constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kMd5A = "0cc175b9c0f1b6a831c399e269772661";
constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

// The launcher file is written first and the cef file third, yet the map must start with
// cef/locales/a.pak: the order comes from the keys, not from when the files were made.
TEST(LauncherVersionMapTest, WritesListLayoutWithSortedKeysAndTabs) {
  test::TempDir dir;
  dir.Write("launcher", "abc");
  dir.Write("resources.zip", "");
  dir.Write("cef/locales/a.pak", "a");
  dir.Write("unrelated.txt", "not part of the launcher release");

  GeneratorStatus status = MakeLauncherVersionMap(dir.path(), "2_0_1");
  ASSERT_TRUE(status.ok) << status.error;
  // Four files were written; unrelated.txt lies in the same folder but must be neither listed nor
  // counted.
  EXPECT_EQ(status.fileCount, 3u);

  // Starting with a std::string lets + join the digest constants, which are plain char pointers.
  // The full comparison also fixes the space before each colon, the line break after it and the
  // missing newline at the end. Sizes are in bytes, so "abc" gives 3.
  const std::string expected = std::string("{\n") +
                               "\t\"list\" : \n"
                               "\t{\n"
                               "\t\t\"cef/locales/a.pak\" : \n"
                               "\t\t{\n"
                               "\t\t\t\"md5\" : \"" +
                               kMd5A +
                               "\",\n"
                               "\t\t\t\"size\" : 1\n"
                               "\t\t},\n"
                               "\t\t\"launcher\" : \n"
                               "\t\t{\n"
                               "\t\t\t\"md5\" : \"" +
                               kMd5Abc +
                               "\",\n"
                               "\t\t\t\"size\" : 3\n"
                               "\t\t},\n"
                               "\t\t\"resources.zip\" : \n"
                               "\t\t{\n"
                               "\t\t\t\"md5\" : \"" +
                               kMd5Empty +
                               "\",\n"
                               "\t\t\t\"size\" : 0\n"
                               "\t\t}\n"
                               "\t},\n"
                               "\t\"version\" : \"2_0_1\"\n"
                               "}";
  EXPECT_EQ(dir.Read("launcher_version_map.txt"), expected);
}

TEST(LauncherVersionMapTest, EmptyVersionBecomesDefault) {
  test::TempDir dir;
  ASSERT_TRUE(MakeLauncherVersionMap(dir.path(), "").ok);
  // An empty list is written as {} right after its key, unlike a filled one, whose brace starts a
  // new line.
  EXPECT_EQ(dir.Read("launcher_version_map.txt"),
            "{\n\t\"list\" : {},\n\t\"version\" : \"1.0.0\"\n}");
}

TEST(LauncherVersionMapTest, ListsEveryFontAndNestedCefFiles) {
  test::TempDir dir;
  for (const char* font :
       {"SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"}) {
    dir.Write(font, "a");
  }
  dir.Write("cef/libcef.so", "a");
  dir.Write("cef/locales/x", "a");
  dir.Write("cef/locales/deeper/y", "a");

  ASSERT_TRUE(MakeLauncherVersionMap(dir.path(), "1").ok);
  const std::string text = dir.Read("launcher_version_map.txt");
  // The quotes are part of each search, so a key must match in full; a longer path that merely
  // contains the name would not pass.
  for (const char* key :
       {"\"SourceHanSansCNRegular.ttf\"", "\"SourceHanSansCNBold.ttf\"", "\"LomaN.ttf\"",
        "\"LomaB.ttf\"", "\"cef/libcef.so\"", "\"cef/locales/x\"", "\"cef/locales/deeper/y\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  // Missing fixed files are simply absent.
  EXPECT_EQ(text.find("\"launcher\""), std::string::npos);
  // Searched without quotes, so that the name may not turn up anywhere in the map, not even inside
  // another path.
  EXPECT_EQ(text.find("resources.zip"), std::string::npos);
}

TEST(LauncherVersionMapTest, WorksOnRelativeDotBase) {
  test::TempDir dir;
  dir.Write("cef/locales/x", "a");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  GeneratorStatus status = MakeLauncherVersionMap(".", "");
  // The current folder belongs to the whole process. It is put back before the first ASSERT, which
  // would leave the test on failure and strand later tests in this folder.
  fs::current_path(previous);
  ASSERT_TRUE(status.ok);
  const std::string text = dir.Read("launcher_version_map.txt");
  EXPECT_NE(text.find("\"cef/locales/x\""), std::string::npos) << text;
  // Keys are relative to the base without a leading "./", so a base of "." gives the same keys as
  // a full path.
  EXPECT_EQ(text.find("./"), std::string::npos) << text;
}

TEST(LauncherVersionMapTest, RerunIsByteIdentical) {
  test::TempDir dir;
  dir.Write("launcher", "abc");
  dir.Write("cef/b", "a");
  dir.Write("cef/a/c", "abc");
  ASSERT_TRUE(MakeLauncherVersionMap(dir.path(), "3").ok);
  const std::string first = dir.Read("launcher_version_map.txt");
  // The second run finds the first run's map already in the folder. It must replace that file, not
  // append to it or list it as an entry.
  ASSERT_TRUE(MakeLauncherVersionMap(dir.path(), "3").ok);
  EXPECT_EQ(dir.Read("launcher_version_map.txt"), first);
}

TEST(LauncherVersionMapTest, LeavesOutWhatIsNotAReadableRegularFile) {
  test::TempDir dir;
  dir.Write("cef/good", "a");
  // A folder named like a fixed file, a FIFO (opening it would block) and a
  // dangling link can all be found in a folder; none may become an entry.
  fs::create_directories(dir.Join("resources.zip"));
  ASSERT_EQ(mkfifo(dir.Join("cef/pipe").c_str(), 0600), 0);
  fs::create_symlink(dir.Join("cef/nowhere"), dir.Join("cef/dangling"));

  GeneratorStatus status = MakeLauncherVersionMap(dir.path(), "");
  ASSERT_TRUE(status.ok);
  // Only cef/good counts. The other three are skipped without turning the run into a failure.
  EXPECT_EQ(status.fileCount, 1u);
  const std::string text = dir.Read("launcher_version_map.txt");
  EXPECT_NE(text.find("cef/good"), std::string::npos);
  EXPECT_EQ(text.find("resources.zip"), std::string::npos);
  EXPECT_EQ(text.find("pipe"), std::string::npos);
  EXPECT_EQ(text.find("dangling"), std::string::npos);
}

TEST(LauncherVersionMapTest, LeavesOutFilesThatCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
  test::TempDir dir;
  dir.Write("cef/locked", "a");
  dir.Write("cef/open", "a");
  // With all permission bits cleared the file still shows up in its folder, but opening it fails.
  // The run must leave it out and still succeed.
  fs::permissions(dir.Join("cef/locked"), fs::perms::none, fs::perm_options::replace);

  ASSERT_TRUE(MakeLauncherVersionMap(dir.path(), "").ok);
  const std::string text = dir.Read("launcher_version_map.txt");
  EXPECT_NE(text.find("cef/open"), std::string::npos);
  EXPECT_EQ(text.find("cef/locked"), std::string::npos);
}

TEST(LauncherVersionMapTest, ReportsWriteFailure) {
  test::TempDir dir;
  // A folder in place of the output file cannot be replaced by a file.
  fs::create_directories(dir.Join("launcher_version_map.txt/x"));
  // The folder in the way holds another one, x, so it is not empty and a plain remove would not
  // clear it either.
  GeneratorStatus status = MakeLauncherVersionMap(dir.path(), "");
  EXPECT_FALSE(status.ok);
  EXPECT_FALSE(status.error.empty());
}

TEST(DependenceVersionMapTest, DescribesOnlyTheDependenceFolder) {
  test::TempDir dir;
  dir.Write("launcher", "abc");
  dir.Write("cef/a", "a");
  dir.Write("dependence/d/e.bin", "abc");

  GeneratorStatus status = MakeDependenceVersionMap(dir.path(), "");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.fileCount, 1u);
  const std::string expected = std::string("{\n") +
                               "\t\"list\" : \n"
                               "\t{\n"
                               "\t\t\"dependence/d/e.bin\" : \n"
                               "\t\t{\n"
                               "\t\t\t\"md5\" : \"" +
                               kMd5Abc +
                               "\",\n"
                               "\t\t\t\"size\" : 3\n"
                               "\t\t}\n"
                               "\t},\n"
                               "\t\"version\" : \"1.0.0\"\n"
                               "}";
  EXPECT_EQ(dir.Read("dependence_version_map.txt"), expected);
  // Each generator writes only its own map, even though this folder also holds files the launcher
  // map would list.
  EXPECT_FALSE(dir.Exists("launcher_version_map.txt"));
}

TEST(DependenceVersionMapTest, MissingFolderStillWritesAnEmptyMap) {
  test::TempDir dir;
  // A missing dependence folder counts as one without files, not as an error.
  ASSERT_TRUE(MakeDependenceVersionMap(dir.path(), "7").ok);
  EXPECT_EQ(dir.Read("dependence_version_map.txt"),
            "{\n\t\"list\" : {},\n\t\"version\" : \"7\"\n}");
}

}  // namespace
}  // namespace kvx::tools
