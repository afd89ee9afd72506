/*
 * Checks how locale names are turned into numeric Windows locale identifiers and country codes.
 * Two tables go through LocaleIdFromName: one of language and region pairs, one of the many ways a
 * name can be spelled. The fixture tests then set the environment variables and check which one
 * decides, and what is returned when a name has no region or no language.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform_test_util.h"

namespace kvx::platform {
namespace {

// A locale name and its expected identifier. The low 10 bits of an identifier are the language and
// the bits above them the regional variant: es_MX is 2 * 1024 + 10 = 2058 and es_ES is 3 * 1024 +
// 10 = 3082. An id of 0 means that no language was recognised.
struct LocaleCase {
  const char* name;
  uint32_t id;
};

// Every identifier the first-start language choice recognises that a locale
// name can produce, and the spellings environments use.
const LocaleCase kLanguageChoiceLocales[] = {
    {"zh_CN.UTF-8", 2052}, {"ja_JP.UTF-8", 1041}, {"ko_KR.UTF-8", 1042}, {"zh_TW.UTF-8", 1028},
    {"zh_HK", 3076},       {"zh_SG", 4100},       {"zh_MO", 5124},       {"vi_VN", 1066},
    {"fr_FR.UTF-8", 1036}, {"id_ID", 1057},       {"it_IT", 1040},       {"it_CH", 2064},
    {"es_MX", 2058},       {"es_ES", 3082},       {"es_GT", 4106},       {"es_CR", 5130},
    {"es_PA", 6154},       {"es_DO", 7178},       {"es_VE", 8202},       {"es_CO", 9226},
    {"es_PE", 10250},      {"es_AR", 11274},      {"es_EC", 12298},      {"es_CL", 13322},
    {"es_UY", 14346},      {"es_PY", 15370},      {"es_BO", 16394},      {"es_SV", 17418},
    {"es_HN", 18442},      {"es_NI", 19466},      {"es_PR", 20490},      {"tr_TR", 1055},
    {"th_TH", 1054},       {"pt_BR", 1046},       {"pt_PT", 2070},       {"ar_IQ", 2049},
    {"ar_EG", 3073},       {"ar_LY", 4097},       {"ar_DZ", 5121},       {"ar_MA", 6145},
    {"ar_JO", 11265},      {"ar_LB", 12289},      {"ar_KW", 13313},      {"ar_AE", 14337},
    {"ar_BH", 15361},      {"ru_RU", 1049},       {"de_DE", 1031},       {"de_CH", 2055},
    {"de_AT", 3079},       {"de_LU", 4103},       {"de_LI", 5127},       {"pl_PL", 1045},
    {"ms_MY", 1086},       {"ms_BN", 2110},
};

// Groups of rows with equal identifiers are spellings that must agree. "@euro" changes nothing,
// while "@latin" selects another script and turns 10266 into 9242, the same as the "Latn" subtag.
// The old codes "iw" and "in" give the same result as Hebrew and Indonesian. One letter or four
// letters do not make a language.
const LocaleCase kSpellings[] = {
    // Separators, code sets, modifiers and case.
    {"es_ES.UTF-8", 3082},
    {"es-ES", 3082},
    {"es_ES@euro", 3082},
    {"es_ES.ISO-8859-15@euro", 3082},
    {"de_AT@euro", 3079},
    {"ES_es.utf8", 3082},
    {"pt-BR", 1046},
    // Scripts, in BCP 47 form and as glibc modifiers.
    {"zh_Hant_TW", 1028},
    {"zh-Hant", 1028},
    {"zh-Hans", 2052},
    {"zh_Hans_CN", 2052},
    {"sr_RS", 10266},
    {"sr_RS@latin", 9242},
    {"sr-Latn-RS", 9242},
    {"uz_UZ@cyrillic", 2115},
    {"ca_ES@valencia", 2051},
    {"ca-ES-valencia", 2051},
    // A language alone: its Windows default.
    {"es", 3082},
    {"zh", 2052},
    {"pt", 1046},
    {"de", 1031},
    {"ar", 1025},
    {"en", 1033},
    // An unknown region falls back to the language.
    {"de_BE", 1031},
    {"es_ZZ", 3082},
    // Other common locales.
    {"en_US.UTF-8", 1033},
    {"en_GB", 2057},
    {"en_AU", 3081},
    {"en_CA", 4105},
    {"en_IN", 16393},
    {"es_US", 21514},
    {"es_419", 22538},
    {"ar_SA", 1025},
    {"fr_CA", 3084},
    {"nl_NL", 1043},
    {"nl_BE", 2067},
    {"sv_SE", 1053},
    {"nb_NO", 1044},
    {"no_NO", 1044},
    {"uk_UA", 1058},
    {"cs_CZ", 1029},
    {"he_IL", 1037},
    {"iw_IL", 1037},
    {"in_ID", 1057},
    {"fil_PH", 1124},
    {"tl_PH", 1124},
    {"hi_IN", 1081},
    // Not a locale with a language.
    {"C", 0},
    {"POSIX", 0},
    {"C.UTF-8", 0},
    {"", 0},
    {"xx_YY", 0},
    {"e", 0},
    {"engl_US", 0},
};

TEST(LocaleIdTest, LanguageChoiceLocales) {
  for (const LocaleCase& c : kLanguageChoiceLocales) {
    EXPECT_EQ(LocaleIdFromName(c.name), c.id) << c.name;
  }
}

TEST(LocaleIdTest, Spellings) {
  for (const LocaleCase& c : kSpellings) {
    EXPECT_EQ(LocaleIdFromName(c.name), c.id) << c.name;
  }
}

// A new fixture is built for each test, so each one starts with the three variables unset,
// whatever the shell had set. The tests may then call setenv directly.
class DefaultLocaleTest : public ::testing::Test {
 protected:
  test::ScopedEnv all_{"LC_ALL", std::nullopt};
  test::ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
  test::ScopedEnv lang_{"LANG", std::nullopt};
};

TEST_F(DefaultLocaleTest, PrecedenceIsLcAllThenLcMessagesThenLang) {
  // Variables are set from the weakest to the strongest and the earlier ones stay in place, so
  // each step proves that the new one wins over those already set.
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleId(), 1031u);
  EXPECT_EQ(DefaultLocaleCountry(), "DE");
  setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleId(), 1041u);
  EXPECT_EQ(DefaultLocaleCountry(), "JP");
  setenv("LC_ALL", "es_MX.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleId(), 2058u);
  EXPECT_EQ(DefaultLocaleCountry(), "MX");
  setenv("LC_ALL", "", 1);  // empty counts as unset
  // The result returns to the Japanese value from LC_MESSAGES and not to the German one from LANG,
  // so an empty LC_ALL is skipped without skipping the rest.
  EXPECT_EQ(DefaultLocaleId(), 1041u);
}

TEST_F(DefaultLocaleTest, NoCountryOrNoLocale) {
  EXPECT_EQ(DefaultLocaleId(), 0u);
  EXPECT_EQ(DefaultLocaleCountry(), "");
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleId(), 0u);
  EXPECT_EQ(DefaultLocaleCountry(), "");
  setenv("LANG", "es", 1);
  // A language alone still has an identifier, 3082 for "es", but it names no country, so the two
  // calls can differ in whether they find anything.
  EXPECT_EQ(DefaultLocaleId(), 3082u);
  EXPECT_EQ(DefaultLocaleCountry(), "");
  setenv("LANG", "es_419.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleCountry(), "") << "a numeric region is not a country";
  // The script subtag sits between language and region and must not be taken for the country.
  setenv("LANG", "zh_Hant_TW.UTF-8", 1);
  EXPECT_EQ(DefaultLocaleCountry(), "TW");
}

}  // namespace
}  // namespace kvx::platform
