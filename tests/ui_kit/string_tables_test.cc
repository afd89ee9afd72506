// The eighteen string tables of the package: the same keys everywhere, the
// English placeholders in every translation, and real translations.
#include <gtest/gtest.h>

#include <set>

#include "context/languages.h"
#include "ui/kit/string_table.h"
#include "ui/kit/text_format.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

// Parses the tables straight from the built-in archive, keyed by language code. The tests get them
// without starting the kit.
std::map<std::string, std::map<std::string, std::string>> Tables() {
  std::map<std::string, std::map<std::string, std::string>> tables;
  const auto files = BuiltinPackageFiles();
  for (const auto& language : kvx::context::Languages()) {
    const auto file = files.find(std::string("resources/lang/") + language.code + ".ini");
    if (file == files.end()) {
      // A missing table is reported here and left out of the result. If it is the English one, the
      // lookups of "en" in the tests throw.
      ADD_FAILURE() << "no table for " << language.code;
      continue;
    }
    tables[language.code] = ParseStringTable(file->second);
  }
  return tables;
}

// Reduces a table to its keys, so that two tables can be compared whatever their texts are.
std::set<std::string> Keys(const std::map<std::string, std::string>& table) {
  std::set<std::string> keys;
  for (const auto& entry : table) keys.insert(entry.first);
  return keys;
}

TEST(StringTablesTest, EveryTableHasExactlyTheEnglishKeys) {
  const auto tables = Tables();
  const auto& english = tables.at("en");
  // The exact count makes adding or removing a string a deliberate step: this number changes along
  // with all the tables.
  EXPECT_EQ(english.size(), 111u);
  for (const auto& [code, table] : tables) {
    // Comparing whole sets catches keys that are missing as well as keys left over in a
    // translation.
    EXPECT_EQ(Keys(table), Keys(english)) << code;
    for (const auto& [key, value] : table) EXPECT_FALSE(value.empty()) << code << " " << key;
  }
}

// Placeholders are filled in order, so a translation needs the same ones in the same sequence as
// the English text. Swapping "%d" and "%ls" would put the values in the wrong places even though
// both are present.
TEST(StringTablesTest, PlaceholdersMatchTheEnglishOnes) {
  const auto tables = Tables();
  for (const auto& [key, value] : tables.at("en")) {
    for (const auto& [code, table] : tables) {
      // The lookup throws if a translation lacks the key, so when this test ends in an exception,
      // the key test above names the culprit.
      EXPECT_EQ(Placeholders(table.at(key)), Placeholders(value)) << code << " " << key;
    }
  }
}

// Pins selected English texts word for word, placeholders included. Changing one of them in the
// table means changing it here too.
TEST(StringTablesTest, EnglishTextsOfTheWindowsAreAsWritten) {
  const auto tables = Tables();
  const auto& english = tables.at("en");
  const std::pair<const char*, const char*> texts[] = {
      {"STRING_SET_PATH", "Change Installation Path"},
      {"STRING_RESOURCE_WAITING", "Resources loading, please wait..."},
      {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls"},
      {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls"},
      {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S"},
      {"STRING_DOWNLOAD_TIME", "Time remaining: %ls"},
      {"STRING_CHECK_ASSET", "Check Resources"},
      {"STRING_ERROR_NOTICE", "NOTICE"},
      {"STRING_ERROR_UPDATE", "Update error. Please try again."},
      {"STRING_ERROR_RETRY", "Retry"},
      {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
      {"STRING_INSTALL_NEED_SPACE", "Required disk space: %ls"},
      {"STRING_INSTALL_FREE_SPACE", "Available disk space: %ls"},
      {"STRING_VERSION_LABEL", "Current version: %s"},
      {"STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "KB/S (100-10240)"},
      {"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "You've opened the max number of game windows."},
      {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
       "Exiting the Launcher will interrupt your download. Proceed?"},
      {"STRING_PREDLC_TITLE", "Pre-Download"},
      {"STRING_PREDLC_FINISH", "Completed"},
  };
  for (const auto& [key, text] : texts) EXPECT_EQ(english.at(key), text) << key;
}

// A language is listed under its own name whatever the current language is, so someone who cannot
// read the current one still finds theirs. The expected names come from the program's language
// list, which keeps the tables and that list in step.
TEST(StringTablesTest, LanguageNamesAreNativeInEveryTable) {
  for (const auto& [code, table] : Tables()) {
    for (const auto& language : kvx::context::Languages()) {
      EXPECT_EQ(table.at(language.nameId), language.nativeName) << code << " " << language.nameId;
    }
  }
}

// A text equal to the English one is taken as untranslated. A word that is rightly the same in
// some language has to be added to the kept keys, which then excuses it for all languages.
TEST(StringTablesTest, TranslationsLeaveNoEnglishBehind) {
  // Names, units and loanwords the languages use as they are.
  const std::set<std::string> kept = {"STRING_GAME_TITLE", "STRING_DOWNLOAD_LIMIT_SPEED_RANGE",
                                      "STRING_LAUNCHER_VERSION", "STRING_GAME_VERSION"};
  const auto tables = Tables();
  const auto& english = tables.at("en");
  for (const auto& [code, table] : tables) {
    if (code == "en") continue;
    for (const auto& [key, value] : english) {
      // rfind with position 0 matches only at the start of the key. The language names are skipped
      // because they are the same in each table by design.
      if (key.rfind("STRING_LANG_", 0) == 0 || kept.count(key) != 0) continue;
      EXPECT_NE(table.at(key), value) << code << " " << key << " is still English";
    }
  }
}

}  // namespace
}  // namespace kvx::ui::kit::test
