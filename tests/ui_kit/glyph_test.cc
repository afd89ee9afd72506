// Every character a player can be shown must have a glyph in the faces the
// launcher draws that language with: the embedded faces and the declared
// fallbacks, read from the program's own copies.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QLabel>

#include "base/json_util.h"
#include "context/languages.h"
#include "ui/kit/string_table.h"
#include "ui/kit/text_check.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

// Starts from the language table, not from the package's files, so a language whose string file is
// absent from the package fails here instead of being passed over.
TEST(GlyphTest, EveryStringOfEveryTableHasItsGlyphs) {
  const auto files = BuiltinPackageFiles();
  for (const auto& language : kvx::context::Languages()) {
    const GlyphCoverage coverage(language.code);
    ASSERT_TRUE(coverage.valid()) << language.code;
    const auto table = files.find(std::string("resources/lang/") + language.code + ".ini");
    ASSERT_NE(table, files.end()) << language.code;
    for (const auto& [key, value] : ParseStringTable(table->second)) {
      const auto missing = coverage.Missing(QString::fromStdString(value));
      EXPECT_TRUE(missing.empty()) << language.code << " " << key << ": " << CodePointList(missing);
    }
  }
}

// Gathers strings at any depth, parents before members. A scalar or null value has no members to
// iterate, so the recursion ends there and an absent entry adds nothing.
void CollectStrings(const Json::Value& value, std::vector<std::string>* out) {
  if (value.isString()) out->push_back(value.asString());
  for (const Json::Value& member : value) CollectStrings(member, out);
}

TEST(GlyphTest, CommonConfigurationTextsHaveTheirGlyphs) {
  const auto files = BuiltinPackageFiles();
  for (const char* name : {"common_config.json", "common_config_CHANNEL_VN.json"}) {
    Json::Value root;
    ASSERT_TRUE(base::ParseJson(files.at(std::string("resources/themes/default/") + name), &root));
    for (const auto& language : kvx::context::Languages()) {
      const GlyphCoverage coverage(language.code);
      std::vector<std::string> texts;
      CollectStrings(root["Titles"][language.code], &texts);
      CollectStrings(root["News"][language.code], &texts);
      // Titles and news share one list, so this fails only when a language has no string in either
      // of them; without it, an empty list would pass the loop below unchecked.
      ASSERT_FALSE(texts.empty()) << name << " " << language.code;
      for (const std::string& text : texts) {
        const auto missing = coverage.Missing(QString::fromStdString(text));
        EXPECT_TRUE(missing.empty()) << name << " " << language.code << ": " << text;
      }
    }
  }
}

TEST(GlyphTest, TheCheckFindsWhatNoFaceDraws) {
  const GlyphCoverage thai("th");
  EXPECT_TRUE(thai.Missing(QString::fromUtf8("ภาษาไทย Thai 123 ...")).empty());
  // Each missing character is listed once: the text holds three runes, but U+16A0 occurs twice, so
  // two entries are expected.
  EXPECT_EQ(GlyphCoverage("en").Missing(QString::fromUtf8("ᚠᚢ ok ᚠ")),
            (std::vector<char32_t>{0x16A0, 0x16A2}));
  QLabel label(QString::fromUtf8("runes ᚠ"));
  label.setObjectName("runes");
  // The label's own text gives the first issue and its tooltip the second. U+10380 lies above
  // U+FFFF, so QString stores it as two code units that the check must join to report the right
  // number.
  label.setToolTip(QString::fromUtf8("tip 𐎀"));
  const auto issues = FindMissingGlyphs(&label, GlyphCoverage("en"));
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].control, "runes");
  EXPECT_NE(issues[1].problem.find("U+10380"), std::string::npos) << issues[1].problem;
}

}  // namespace
}  // namespace kvx::ui::kit::test
