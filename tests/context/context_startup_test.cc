/*
 * Starts a LauncherContext against files placed in a temporary folder, then checks its fields and
 * what was written back to the save folder. Some tests call LoadSettings or LoadInstallLog alone
 * to check one reader without the rest of the start. The base folder, input files, locale,
 * overrides and hooks must be in place before ContextStartup, which reads them. Tests that go
 * through several starts build a new context for each, so a default is not confused with a value
 * left by an earlier start.
 */
#include <gtest/gtest.h>

#include "base/json_util.h"
#include "context/languages.h"
#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;
using test::ScopedLocale;

// Adds JSON access to the save folder, so a test can compare the stored values with the ones in
// memory.
class ContextStartupTest : public ContextTest {
 protected:
  // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
  // function that returns one. After a parse failure the test is marked failed but carries on with
  // root as ParseJson left it.
  Json::Value ReadSaved(const std::string& name) {
    Json::Value root;
    EXPECT_TRUE(base::ParseJson(env_.Read("save/" + name), &root)) << name;
    return root;
  }
  // The text is written as given, so malformed JSON can be tested too. Call it before
  // ContextStartup or LoadSettings.
  void WriteSettings(const std::string& json) { env_.Write("save/EnvConfig.json", json); }
};

// The table pairs a locale with the language in force after the start: es_ES.UTF-8 gives type 9
// and code "es". The default game folder is checked both in memory and in EnvConfig.json, and a
// new Log.json must hold firstInstall true and a size of 0.
TEST_F(ContextStartupTest, FirstStartFollowsTheDesktopLocale) {
  const struct {
    const char* locale;
    int languageType;
    const char* code;
  } cases[] = {
      {"es_ES.UTF-8", 9, "es"}, {"ja_JP.UTF-8", 5, "vi"},  // Japanese is served in Vietnamese
      {"fr_FR.UTF-8", 6, "fr"}, {"ko_KR.UTF-8", 3, "ko"}, {"en_US.UTF-8", 0, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // A folder per case is needed because the start writes EnvConfig.json. In a shared folder the
    // second case would find that file and no longer be a first run.
    test::IsolatedEnvironment folder;
    LauncherContext fresh;
    fresh.SetBaseFolder(folder.path());
    ScopedLocale locale(c.locale);

    fresh.ContextStartup();

    EXPECT_TRUE(folder.Exists("save"));
    EXPECT_TRUE(fresh.flow.firstRun());
    EXPECT_TRUE(fresh.flow.closeQuestionDue());
    EXPECT_EQ(fresh.settings.languageType, c.languageType);
    EXPECT_EQ(fresh.settings.languageCode, c.code);
    EXPECT_EQ(fresh.settings.gamePath, folder.path() + "/Verdanor Game");
    Json::Value saved;
    ASSERT_TRUE(base::ParseJson(folder.Read("save/EnvConfig.json"), &saved));
    EXPECT_EQ(saved["gamePath"].asString(), folder.path() + "/Verdanor Game");
    Json::Value log;
    ASSERT_TRUE(base::ParseJson(folder.Read("save/Log.json"), &log));
    EXPECT_TRUE(log["firstInstall"].asBool());
    EXPECT_EQ(log["downloadSize"].asInt64(), 0);
  }
}

TEST_F(ContextStartupTest, FirstStartStoresTheLocaleLanguageBeforeTheRegionRule) {
  ScopedLocale locale("es_ES.UTF-8");
  ctx_.ContextStartup();
  EXPECT_EQ(ReadSaved("EnvConfig.json")["languageType"].asInt(), 9);
}

// An empty file named KORV in the base folder is enough for the launcher folder itself to become
// gamePath, in place of its "Verdanor Game" subfolder.
TEST_F(ContextStartupTest, FirstStartBesideTheGameAdoptsTheLauncherFolder) {
  env_.Write("KORV", "");
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.settings.gamePath, env_.path());
  EXPECT_EQ(ReadSaved("EnvConfig.json")["gamePath"].asString(), env_.path());
}

// The base folder is given with a trailing "/./", and gamePath must still equal the plain path.
// Without normalising, the same folder would be stored under a different spelling.
TEST_F(ContextStartupTest, BaseFolderIsNormalisedForTheGameFolder) {
  ctx_.SetBaseFolder(env_.path() + "/./");
  env_.Write("KORV", "");
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.settings.gamePath, env_.path());
}

// The locale asks for Spanish, type 9, while the file holds 3. The file wins, which shows that the
// locale sets the language on a first start but not over a stored value.
TEST_F(ContextStartupTest, ExistingSettingsAreNotAFirstRun) {
  WriteSettings(R"({"languageType": 3, "gamePath": "/opt/game", "closeToHide": true})");
  ScopedLocale locale("es_ES.UTF-8");
  ctx_.ContextStartup();
  EXPECT_FALSE(ctx_.flow.firstRun());
  EXPECT_FALSE(ctx_.flow.closeQuestionDue());
  EXPECT_EQ(ctx_.settings.languageType, 3);
  EXPECT_EQ(ctx_.settings.languageCode, "ko");
  EXPECT_EQ(ctx_.settings.gamePath, "/opt/game");
  EXPECT_TRUE(ctx_.settings.closeToHide);
}

// A bad key costs that key alone: languageType 3 is still read beside it. The string "100" leaves
// downloadSpeed at 4096, the number 1 does not count as true, and the string "false" leaves
// autoUpdate on. 1e3 is accepted because its value is whole, giving 1000.
TEST_F(ContextStartupTest, KeysOfTheWrongKindKeepTheirDefaults) {
  WriteSettings(R"({"languageType": 3, "downloadSpeed": "100", "closeToHide": 1,
                    "predlcSpeed": 1e3, "gamePath": 5, "autoUpdate": "false",
                    "downloadLimit": true, "automaticStart": null})");
  ctx_.ContextStartup();
  EXPECT_FALSE(ctx_.flow.firstRun());
  EXPECT_EQ(ctx_.settings.languageType, 3);
  EXPECT_EQ(ctx_.settings.downloadSpeed, 4096);
  EXPECT_FALSE(ctx_.settings.closeToHide);
  EXPECT_EQ(ctx_.settings.predlcSpeed, 1000);
  EXPECT_TRUE(ctx_.settings.autoUpdate);
  EXPECT_TRUE(ctx_.settings.downloadLimit);
  EXPECT_FALSE(ctx_.settings.automaticStart);
  // No usable gamePath in the file: the default install folder.
  EXPECT_EQ(ctx_.settings.gamePath, env_.path() + "/Verdanor Game");
}

// What counts is the value and not its spelling: 1000.0 is accepted, 2.5 is not. Both ends of the
// 32-bit range are tried with the number just beyond them, so 2147483647 is kept and 2147483648
// falls back to 4096. The minimum is spelled -2147483647 - 1 because the literal 2147483648 does
// not fit a 32-bit int.
TEST_F(ContextStartupTest, Int32KeysAcceptOnlyWholeNumbersInRange) {
  const struct {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"100", 100},
      {"1e3", 1000},
      {"1000.0", 1000},
      {"2.5", 4096},
      {"2147483647", 2147483647},
      {"2147483648", 4096},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", 4096},
      {"true", 4096},
      {"\"5\"", 4096},
      {"[5]", 4096},
      {"{}", 4096},
      {"null", 4096},
  };
  for (const auto& c : cases) {
    // A new context starts from the default 4096. A reused one could still hold the previous
    // case's number when a value is refused.
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    WriteSettings(std::string(R"({"downloadSpeed": )") + c.value + "}");
    // Loading succeeds even when the key is refused; a bad value is not a failed load.
    ASSERT_TRUE(fresh.LoadSettings()) << c.value;
    EXPECT_EQ(fresh.settings.downloadSpeed, c.expected) << c.value;
  }
}

// The cases cover broken JSON, an empty file, and valid JSON that is not an object. Each start
// must count as a first run and replace the content with an object, hence a separate folder per
// case.
TEST_F(ContextStartupTest, UnreadableSettingsStartLikeTheFirstRun) {
  for (const char* content : {"{", "", "[1, 2]", "5"}) {
    SCOPED_TRACE(content);
    test::IsolatedEnvironment folder;
    LauncherContext fresh;
    fresh.SetBaseFolder(folder.path());
    folder.Write("save/EnvConfig.json", content);
    fresh.ContextStartup();
    EXPECT_TRUE(fresh.flow.firstRun());
    Json::Value saved;
    EXPECT_TRUE(base::ParseJson(folder.Read("save/EnvConfig.json"), &saved));
    EXPECT_TRUE(saved.isObject());
  }
}

// With 3 in the file, "pt_BR" gives 12, while an unknown code leaves 3. "ja" is found in the table
// as 2 and then turned into 5, so the region rule has to run last.
TEST_F(ContextStartupTest, LanguageOverrideBeatsTheFile) {
  const struct {
    const char* languageOverride;
    int languageType;
    const char* code;
  } cases[] = {
      {"pt_BR", 12, "pt_BR"},
      {"xx", 3, "ko"},     // unknown: the file's value stays
      {"ja", 5, "vi"},     // the region rule applies after the override
      {"PT_BR", 3, "ko"},  // exact match only
  };
  for (const auto& c : cases) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    // Written again for each case, so that each start begins from 3 whatever the previous one left
    // behind.
    WriteSettings(R"({"languageType": 3})");
    LanguageOverride().Clear();
    LanguageOverride().Set(c.languageOverride);
    fresh.ContextStartup();
    EXPECT_EQ(fresh.settings.languageType, c.languageType) << c.languageOverride;
    EXPECT_EQ(fresh.settings.languageCode, c.code) << c.languageOverride;
  }
}

// Type 2 becomes 5 with code "vi". Numbers outside the table, such as 40 and -1, stay in
// languageType as they are; the fallback to English shows in languageCode alone. Code that indexes
// by languageType must therefore check the range itself.
TEST_F(ContextStartupTest, LanguageTypeFromTheFile) {
  const struct {
    int fileValue;
    int languageType;
    const char* code;
  } cases[] = {{2, 5, "vi"}, {17, 17, "ms"}, {40, 40, "en"}, {-1, -1, "en"}, {0, 0, "en"}};
  for (const auto& c : cases) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    WriteSettings("{\"languageType\": " + std::to_string(c.fileValue) + "}");
    fresh.ContextStartup();
    EXPECT_EQ(fresh.settings.languageType, c.languageType) << c.fileValue;
    EXPECT_EQ(fresh.settings.languageCode, c.code) << c.fileValue;
  }
}

// Refused values leave the defaults: -1 and 5.5 give 0, while 5.0 is whole and gives 5. In the
// second log 9007199254740993 is 2^53 + 1, which a double cannot hold, so the count has to be read
// as an integer. 18446744073709551615 is above the signed 64-bit maximum and gives 0.
TEST_F(ContextStartupTest, InstallLogKeepsOnlyNonNegativeWholeCounts) {
  env_.Write("save/Log.json", R"({"firstInstall": false, "downloadSize": -1,
      "downloadSpeed": 5.0, "downloadTime": 5.5, "downloadVersion": 7})");
  ASSERT_TRUE(ctx_.LoadInstallLog());
  EXPECT_FALSE(ctx_.installLog.firstInstall);
  EXPECT_EQ(ctx_.installLog.downloadSize, 0);
  EXPECT_EQ(ctx_.installLog.downloadSpeed, 5);
  EXPECT_EQ(ctx_.installLog.downloadTime, 0);
  EXPECT_EQ(ctx_.installLog.downloadVersion, "");

  env_.Write("save/Log.json", R"({"firstInstall": 0, "downloadSize": 9007199254740993,
      "downloadSpeed": "5", "downloadTime": 18446744073709551615, "downloadVersion": "1_2_3"})");
  // A new context again, so firstInstall starts as true; the number 0 in the file must not turn it
  // to false.
  LauncherContext fresh;
  fresh.SetBaseFolder(env_.path());
  ASSERT_TRUE(fresh.LoadInstallLog());
  EXPECT_TRUE(fresh.installLog.firstInstall);
  EXPECT_EQ(fresh.installLog.downloadSize, 9007199254740993);
  EXPECT_EQ(fresh.installLog.downloadSpeed, 0);
  EXPECT_EQ(fresh.installLog.downloadTime, 0);
  EXPECT_EQ(fresh.installLog.downloadVersion, "1_2_3");
}

// The log is cut off before its closing brace. A size of 99 is put in memory first to show that
// the start resets the record, where LoadInstallLog alone would leave it untouched.
TEST_F(ContextStartupTest, MalformedInstallLogIsRewrittenWithDefaults) {
  WriteSettings("{}");
  env_.Write("save/Log.json", "{\"downloadSize\": 5");
  ctx_.installLog.downloadSize = 99;
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.installLog.downloadSize, 0);
  EXPECT_TRUE(ctx_.installLog.firstInstall);
  EXPECT_TRUE(ReadSaved("Log.json")["firstInstall"].asBool());
}

// The first start finds no gid.txt in the launcher's save folder and takes the one under the game
// folder. Once both exist, the launcher's own file wins.
TEST_F(ContextStartupTest, GidComesFromSaveThenFromTheGameFolder) {
  std::string game = env_.Join("game");
  // The path goes into the JSON without escaping, so the temporary folder's path must hold no
  // quote or backslash.
  WriteSettings(R"({"gamePath": ")" + game + R"("})");

  env_.Write("game/save/gid.txt", "from-game");
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.gid, "from-game");

  env_.Write("save/gid.txt", " from-launcher\n");
  LauncherContext second;
  second.SetBaseFolder(env_.path());
  second.ContextStartup();
  EXPECT_EQ(second.gid, " from-launcher\n");  // whole content, no trimming
}

// The preset "stale" shows that gid is emptied when neither place has the file, and not just left
// alone.
TEST_F(ContextStartupTest, NoGidFileLeavesItEmpty) {
  WriteSettings(R"({"gamePath": ")" + env_.Join("game") + R"("})");
  ctx_.gid = "stale";
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.gid, "");
}

// A failed read must not leave an old package type in force, so "stale" becomes empty. The second
// start reads valid content from the same file.
TEST_F(ContextStartupTest, ExtraConfigFailureEmptiesThePackageType) {
  ctx_.server.installPackageType = "stale";
  env_.Write("save/extra_config.txt", "{");
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.server.installPackageType, "");

  env_.Write("save/extra_config.txt", R"({"install_package_type": "full"})");
  LauncherContext second;
  second.SetBaseFolder(env_.path());
  second.ContextStartup();
  EXPECT_EQ(second.server.installPackageType, "full");
}

// GateURLs and GateKey come from save/setting.json, a file apart from the launcher's own settings
// in EnvConfig.json.
TEST_F(ContextStartupTest, ServerSettingsAreReadAtStartup) {
  env_.Write("save/setting.json", R"({"GateURLs": ["https://gate.test/"], "GateKey": "k"})");
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.server.GateHostList(), std::vector<std::string>{"https://gate.test/"});
  EXPECT_EQ(ctx_.server.gateKey, "k");
}

// Anti-aliasing needs the font hook to be set and to return true; after that the option decides.
// "taa" therefore has no effect when the fonts fail, and "gdi" turns smoothing off when they
// succeed. A hook that is set must run exactly once per start.
TEST_F(ContextStartupTest, TextRenderingFollowsTheFontsAndTheOption) {
  const struct {
    bool hookSet;
    bool fontsInstalled;
    const char* option;  // nullptr: not given
    bool antiAlias;
  } cases[] = {
      {true, true, nullptr, true},           {true, true, "taa", true},
      {true, true, "text_anti_alias", true}, {true, true, "gdi", false},
      {true, false, nullptr, false},         {true, false, "taa", false},
      {false, false, nullptr, false},
  };
  for (const auto& c : cases) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    int calls = 0;
    if (c.hookSet) {
      fresh.hooks.installFonts = [&] {
        ++calls;
        return c.fontsInstalled;
      };
    }
    // The option outlives the context. Without this, the case after "gdi" that gives no option
    // would still see "gdi".
    TextRenderOption().Clear();
    if (c.option) TextRenderOption().Set(c.option);
    fresh.ContextStartup();
    EXPECT_EQ(fresh.skinKit.textAntiAlias, c.antiAlias) << (c.option ? c.option : "(none)");
    EXPECT_EQ(calls, c.hookSet ? 1 : 0);
  }
}

TEST_F(ContextStartupTest, SetsTheKitValuesAndPathAliases) {
  ctx_.ContextStartup();
  EXPECT_EQ(ctx_.skinKit.channelCode, "VN");
  EXPECT_EQ(ctx_.skinKit.imageLanguage, "en");
  // The size is checked before the lookups because operator[] on a standard map adds a missing key
  // and would change the count. The aliases lead from names with underscores to the same names
  // with spaces.
  ASSERT_EQ(ctx_.pathAliases.size(), 2u);
  EXPECT_EQ(ctx_.pathAliases["KORV_Data/Resources/unity_default_resources"],
            "KORV_Data/Resources/unity default resources");
  EXPECT_EQ(
      ctx_.pathAliases["KORV_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex"],
      "KORV_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex");
}

}  // namespace
}  // namespace kvx::context
