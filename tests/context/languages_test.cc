/*
 * Checks the language table in both directions, index to code and code to index, and the choice of
 * a language from a numeric locale identifier. An unknown index gives "en", while an unknown code
 * gives -1, so callers can tell a failed code lookup from English at 0.
 */
#include "context/languages.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::context {
namespace {

TEST(LanguagesTest, CodeAtFallsBackToEnglishOutsideTheTable) {
  const struct {
    int index;
    const char* code;
  } cases[] = {{-1, "en"}, {0, "en"}, {2, "ja"}, {5, "vi"}, {12, "pt_BR"}, {17, "ms"}, {18, "en"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(LanguageCodeAt(c.index), c.code) << c.index;
  }
}

// The size check ties the constant to the table. The round trip would fail on a duplicate code,
// because one code cannot lead back to two indexes.
TEST(LanguagesTest, EveryCodeMapsBackToItsOwnIndex) {
  ASSERT_EQ(Languages().size(), static_cast<size_t>(kLanguageCount));
  for (int i = 0; i < kLanguageCount; ++i) {
    EXPECT_EQ(LanguageIndexOfCode(LanguageCodeAt(i)), i) << LanguageCodeAt(i);
  }
}

TEST(LanguagesTest, CodeLookupIsExact) {
  EXPECT_EQ(LanguageIndexOfCode("pt_BR"), 12);
  EXPECT_EQ(LanguageIndexOfCode("zh_TW"), 4);
  EXPECT_EQ(LanguageIndexOfCode("PT_BR"), -1);
  EXPECT_EQ(LanguageIndexOfCode("pt"), -1);
  EXPECT_EQ(LanguageIndexOfCode("en "), -1);
  EXPECT_EQ(LanguageIndexOfCode(""), -1);
}

// The low ten bits alone do not decide: 1034 is 1024 + 10 and 21514 is 21 * 1024 + 10, yet they
// give 9 and 0. Japanese stays 2 here, since the region rule is not part of this lookup.
TEST(LanguagesTest, LocaleIdentifiersChooseTheFirstLanguage) {
  const struct {
    uint32_t localeId;
    int languageType;
  } cases[] = {
      {2052, 1},  {133124, 1}, {1041, 2},  {1042, 3},   {197636, 4}, {1066, 5},
      {1036, 6},  {1057, 7},   {2064, 8},  {3082, 9},   {1034, 9},   {20490, 9},
      {1055, 10}, {1054, 11},  {2070, 12}, {15361, 13}, {1049, 14},  {66567, 15},
      {1045, 16}, {2110, 17},  {1033, 0},  {2057, 0},   {0, 0},      {21514, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageTypeOfLocale(c.localeId), c.languageType) << c.localeId;
  }
}

}  // namespace
}  // namespace kvx::context
