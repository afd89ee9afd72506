/*
 * Drives ApplySettings with edited copies of the current settings and checks its effects: the
 * settings held in the context, the saved JSON, the autostart entry, and the calls made to the
 * hooks. The fixture seeds the save file with marker text and records each hook call in a vector,
 * so a test can tell that something did not happen as well as that it did. Tests that apply twice
 * keep editing the same copy, so each call differs from the last only in the fields just changed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/json_util.h"
#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

// Deliberately not JSON, so SavedJson also fails if no save has replaced it.
constexpr const char* kMarker = "untouched by the test";

class ApplySettingsTest : public ContextTest {
 protected:
  void SetUp() override {
    // Must come first: the lines below use the environment and context of the base fixture.
    ContextTest::SetUp();
    ctx_.settings.gamePath = env_.Join("game");
    // Any save replaces this text, so it shows whether a save happened.
    env_.Write("save/EnvConfig.json", kMarker);
    ctx_.hooks.applySpeedLimit = [this](int mode) { speedModes_.push_back(mode); };
    ctx_.hooks.reportSettings = [this](const SettingsReport& report) {
      reports_.push_back(report);
    };
  }

  bool Saved() { return env_.Read("save/EnvConfig.json") != kMarker; }
  Json::Value SavedJson() {
    Json::Value root;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
    // compile in this function.
    EXPECT_TRUE(base::ParseJson(env_.Read("save/EnvConfig.json"), &root));
    return root;
  }
  std::string AutoStartFile() { return env_.Join("xdg-config/autostart/KVXLauncher.desktop"); }

  std::vector<int> speedModes_;
  std::vector<SettingsReport> reports_;
};

TEST_F(ApplySettingsTest, NothingChangedWritesAndReportsNothing) {
  // Passing the current settings back is the no-change case: no save, no report, no speed limit
  // call.
  ctx_.ApplySettings(ctx_.settings);
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(speedModes_.empty());
  EXPECT_FALSE(ctx_.flow.languageChanged());
  EXPECT_FALSE(std::filesystem::exists(AutoStartFile()));
}

TEST_F(ApplySettingsTest, LanguageChangeIsSavedFlaggedAndReported) {
  LocalSettings s = ctx_.settings;
  s.languageType = 17;
  // The code is derived from languageType, so what the caller puts here is overwritten: type 17
  // gives "ms".
  s.languageCode = "ignored";
  ctx_.ApplySettings(s);
  EXPECT_EQ(ctx_.settings.languageType, 17);
  EXPECT_EQ(ctx_.settings.languageCode, "ms");
  EXPECT_TRUE(ctx_.flow.languageChanged());
  EXPECT_EQ(SavedJson()["languageType"].asInt(), 17);
  ASSERT_EQ(reports_.size(), 1u);
  // An empty word means that switch did not change, which differs from the words for on and off.
  EXPECT_EQ(reports_[0].autostartWord, "");
  EXPECT_EQ(reports_[0].closeToHideWord, "");
  EXPECT_EQ(reports_[0].downloadCap, 0);
  EXPECT_EQ(reports_[0].predlcCap, 0);
  EXPECT_TRUE(speedModes_.empty());
}

TEST_F(ApplySettingsTest, LanguageOutsideTheTableGetsTheFirstCode) {
  LocalSettings s = ctx_.settings;
  // One past 17, the last type with a code of its own, so the lookup falls back to "en" instead of
  // reading beyond the table.
  s.languageType = 18;
  ctx_.ApplySettings(s);
  EXPECT_EQ(ctx_.settings.languageCode, "en");
}

TEST_F(ApplySettingsTest, AutoUpdateAloneIsSavedButNotReported) {
  LocalSettings s = ctx_.settings;
  s.autoUpdate = false;
  ctx_.ApplySettings(s);
  EXPECT_FALSE(ctx_.settings.autoUpdate);
  // Parsing succeeds only if the marker was replaced, so this line also proves the save.
  EXPECT_FALSE(SavedJson()["autoUpdate"].asBool());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ApplySettingsTest, CloseToHideWords) {
  LocalSettings s = ctx_.settings;
  s.closeToHide = true;
  ctx_.ApplySettings(s);
  s.closeToHide = false;
  ctx_.ApplySettings(s);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].closeToHideWord, "1");
  // Off is reported as "2" here, whereas the autostart switch uses "0".
  EXPECT_EQ(reports_[1].closeToHideWord, "2");
  EXPECT_FALSE(SavedJson()["closeToHide"].asBool());
}

TEST_F(ApplySettingsTest, GamePathChangeIsSavedAndReported) {
  LocalSettings s = ctx_.settings;
  s.gamePath = env_.Join("elsewhere");
  ctx_.ApplySettings(s);
  EXPECT_EQ(SavedJson()["gamePath"].asString(), env_.Join("elsewhere"));
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(ApplySettingsTest, SpeedCapsReapplyTheRightLimit) {
  LocalSettings s = ctx_.settings;
  s.downloadLimit = true;
  s.downloadSpeed = 300;
  ctx_.ApplySettings(s);
  // Mode 0 reapplies the download limit and mode 1 the predlc limit; only the side that changed is
  // called.
  EXPECT_EQ(speedModes_, std::vector<int>{0});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].downloadCap, 300);
  EXPECT_EQ(reports_[0].predlcCap, 0);

  s.predlcSpeed = 100;  // limit still off: changed, but no cap in effect
  ctx_.ApplySettings(s);
  EXPECT_EQ(speedModes_, (std::vector<int>{0, 1}));
  ASSERT_EQ(reports_.size(), 2u);
  // A report carries the caps in effect, not just the changes: the download cap of 300 is
  // repeated, while predlc stays 0 because its limit is off.
  EXPECT_EQ(reports_[1].downloadCap, 300);
  EXPECT_EQ(reports_[1].predlcCap, 0);
  EXPECT_EQ(SavedJson()["predlcSpeed"].asInt(), 100);

  s.predlcLimit = true;
  s.downloadSpeed = 200;
  ctx_.ApplySettings(s);
  // Both sides changed in one call, so 0 and then 1 are appended to the earlier two entries.
  EXPECT_EQ(speedModes_, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(reports_[2].downloadCap, 200);
  EXPECT_EQ(reports_[2].predlcCap, 100);
}

TEST_F(ApplySettingsTest, SwitchingAutostartOnWritesTheEntry) {
  LocalSettings s = ctx_.settings;
  s.automaticStart = true;
  ctx_.ApplySettings(s);
  EXPECT_TRUE(ctx_.settings.automaticStart);
  // The entry must hold the path of the running executable, here the test binary itself.
  EXPECT_EQ(platform::ReadAutoStartEntry("KVXLauncher"), platform::ExecutablePath());
  EXPECT_TRUE(SavedJson()["automaticStart"].asBool());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].autostartWord, "1");

  s.automaticStart = false;
  ctx_.ApplySettings(s);
  EXPECT_FALSE(ctx_.settings.automaticStart);
  EXPECT_FALSE(std::filesystem::exists(AutoStartFile()));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1].autostartWord, "0");
}

TEST_F(ApplySettingsTest, AutostartAlreadySetIsNotRewritten) {
  ASSERT_EQ(SetAutoStartValue("KVXLauncher", platform::ExecutablePath()), 1);
  // Setting the same value again returns 0 for nothing written, where the first call returned 1.
  ASSERT_EQ(SetAutoStartValue("KVXLauncher", platform::ExecutablePath()), 0);
  struct stat before {};
  ASSERT_EQ(stat(AutoStartFile().c_str(), &before), 0);

  LocalSettings s = ctx_.settings;
  s.automaticStart = true;
  ctx_.ApplySettings(s);

  struct stat after {};
  ASSERT_EQ(stat(AutoStartFile().c_str(), &after), 0);
  // A new inode would reveal a file replaced by another, and a new modification time one rewritten
  // in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_TRUE(ctx_.settings.automaticStart);
  ASSERT_EQ(reports_.size(), 1u);
  // The switch itself went from off to on, so it is reported even though the entry was already
  // right.
  EXPECT_EQ(reports_[0].autostartWord, "1");
}

TEST_F(ApplySettingsTest, FailedAutostartSavesTheSwitchOff) {
  env_.Write("blocked", "a file, so no autostart folder can be made below it");
  // Has to stay in scope during ApplySettings, since the autostart folder is located through this
  // variable.
  test::ScopedEnv config("XDG_CONFIG_HOME", env_.Join("blocked"));
  LocalSettings s = ctx_.settings;
  s.automaticStart = true;
  ctx_.ApplySettings(s);
  // The failed switch falls back to off, its earlier value, yet the attempt is still saved and
  // reported as "0".
  EXPECT_FALSE(ctx_.settings.automaticStart);
  ASSERT_TRUE(Saved());
  EXPECT_FALSE(SavedJson()["automaticStart"].asBool());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].autostartWord, "0");
}

TEST_F(ApplySettingsTest, WorksWithoutHooks) {
  // Drops the recorders installed by SetUp. The two changes below would otherwise reach both the
  // speed limit hook and the report hook, so this covers each being absent.
  ctx_.hooks = ContextHooks();
  LocalSettings s = ctx_.settings;
  s.downloadLimit = true;
  s.closeToHide = true;
  ctx_.ApplySettings(s);
  EXPECT_TRUE(SavedJson()["downloadLimit"].asBool());
}

}  // namespace
}  // namespace kvx::context
