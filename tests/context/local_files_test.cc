/*
 * Saves the settings and the install log, checks the text on disk, and loads it into a second
 * context to show that the values survive. The remaining tests cover failure: a load that fails
 * must change nothing in memory, and a save that fails must return false. ContextStartup is not
 * called, so the fixture creates the save folder itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

// Sorted because directory_iterator gives entries in no specified order, and callers compare the
// whole list. The folder must exist, or the iterator throws.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LocalFilesTest : public ContextTest {
 protected:
  // Replaces the base SetUp, so it has to call it; otherwise the overrides would not be cleared
  // and the context would have no base folder.
  void SetUp() override {
    ContextTest::SetUp();
    std::filesystem::create_directories(env_.Join("save"));
  }
};

TEST_F(LocalFilesTest, SettingsRoundTripThroughATabIndentedSortedFile) {
  ctx_.settings.languageType = 12;
  // The space and the bytes beyond ASCII check that such a path comes back unchanged. The path is
  // just stored; no such folder is needed.
  ctx_.settings.gamePath = "/home/p/Verdanor Game/\xE6\xB8\xB8\xE6\x88\x8F";
  ctx_.settings.closeToHide = true;
  ctx_.settings.autoUpdate = false;
  ctx_.settings.downloadLimit = true;
  ctx_.settings.downloadSpeed = 512;
  ctx_.settings.predlcLimit = true;
  // Negative numbers are kept in the settings, unlike the counts in the install log.
  ctx_.settings.predlcSpeed = -3;
  ctx_.settings.automaticStart = true;
  ASSERT_TRUE(ctx_.SaveSettings());

  std::string text = env_.Read("save/EnvConfig.json");
  // Byte order: upper case sorts before lower case.
  const char* keys[] = {"autoUpdate",    "automaticStart", "closeToHide",
                        "downloadLimit", "downloadSpeed",  "gamePath",
                        "languageType",  "predlcLimit",    "predlcSpeed"};
  size_t last = 0;
  for (const char* key : keys) {
    // The pattern requires a line break, one tab and the quoted key, so it checks the indentation
    // along with the order. Each position must lie beyond the previous one. Starting from 0 works
    // because the opening brace comes before the first key.
    size_t at = text.find(std::string("\n\t\"") + key + "\"");
    ASSERT_NE(at, std::string::npos) << key << " in\n" << text;
    EXPECT_GT(at, last) << key << " out of order";
    last = at;
  }
  // The code follows from languageType at startup, so storing it would allow the two to disagree.
  EXPECT_EQ(text.find("languageCode"), std::string::npos);
  EXPECT_EQ(text.find("\n "), std::string::npos) << "indented with spaces";
  // Replaced atomically: nothing but the file itself is left in the folder.
  EXPECT_EQ(FilesIn(env_.Join("save")), std::vector<std::string>{"EnvConfig.json"});

  // A second context makes sure the values come from the file and not from memory.
  LauncherContext loaded;
  loaded.SetBaseFolder(env_.path());
  ASSERT_TRUE(loaded.LoadSettings());
  EXPECT_EQ(loaded.settings.languageType, 12);
  EXPECT_EQ(loaded.settings.gamePath, ctx_.settings.gamePath);
  EXPECT_TRUE(loaded.settings.closeToHide);
  EXPECT_FALSE(loaded.settings.autoUpdate);
  EXPECT_TRUE(loaded.settings.downloadLimit);
  EXPECT_EQ(loaded.settings.downloadSpeed, 512);
  EXPECT_TRUE(loaded.settings.predlcLimit);
  EXPECT_EQ(loaded.settings.predlcSpeed, -3);
  EXPECT_TRUE(loaded.settings.automaticStart);
}

// 5,000,000,000 does not fit 32 bits, and 9,007,199,254,740,993 is 2^53 + 1, which a double would
// round to an even neighbour. Both must survive writing and reading exactly.
TEST_F(LocalFilesTest, InstallLogRoundTripsSixtyFourBitCounts) {
  ctx_.installLog.firstInstall = false;
  ctx_.installLog.downloadSize = 5'000'000'000;
  ctx_.installLog.downloadSpeed = 12;
  ctx_.installLog.downloadTime = 9'007'199'254'740'993;
  ctx_.installLog.downloadVersion = "10077_1_2";
  ASSERT_TRUE(ctx_.SaveInstallLog());
  // Also fixes the layout: one tab, a space on both sides of the colon, and plain digits without
  // an exponent.
  EXPECT_NE(env_.Read("save/Log.json").find("\n\t\"downloadSize\" : 5000000000"), std::string::npos)
      << env_.Read("save/Log.json");

  LauncherContext loaded;
  loaded.SetBaseFolder(env_.path());
  ASSERT_TRUE(loaded.LoadInstallLog());
  EXPECT_FALSE(loaded.installLog.firstInstall);
  EXPECT_EQ(loaded.installLog.downloadSize, 5'000'000'000);
  EXPECT_EQ(loaded.installLog.downloadSpeed, 12);
  EXPECT_EQ(loaded.installLog.downloadTime, 9'007'199'254'740'993);
  EXPECT_EQ(loaded.installLog.downloadVersion, "10077_1_2");
}

// The cut-off file already names downloadSpeed 5, but 77 must remain, so nothing may be applied
// before the whole text has parsed. The log holds valid JSON that is an array, and that counts as
// a failed load too.
TEST_F(LocalFilesTest, FailedLoadLeavesTheRecordUntouched) {
  ctx_.settings.downloadSpeed = 77;
  EXPECT_FALSE(ctx_.LoadSettings());  // no file
  env_.Write("save/EnvConfig.json", "{\"downloadSpeed\": 5,");
  EXPECT_FALSE(ctx_.LoadSettings());
  EXPECT_EQ(ctx_.settings.downloadSpeed, 77);

  ctx_.installLog.downloadSize = 8;
  env_.Write("save/Log.json", "[1]");
  EXPECT_FALSE(ctx_.LoadInstallLog());
  EXPECT_EQ(ctx_.installLog.downloadSize, 8);
}

TEST_F(LocalFilesTest, UnwritableSaveFolderIsReportedNotThrown) {
  // A plain file in the folder's place blocks writing for every user. Removing permissions would
  // not stop a test that runs as root.
  std::filesystem::remove_all(env_.Join("save"));
  env_.Write("save", "a file where the folder should be");
  EXPECT_FALSE(ctx_.SaveSettings());
  EXPECT_FALSE(ctx_.SaveInstallLog());
}

}  // namespace
}  // namespace kvx::context
