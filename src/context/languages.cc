/*
 * Answers language, locale and font lookups from constant tables by linear search. The position in
 * the language table is the common key: the locale table stores it, LanguageIndexOfCode returns it
 * and LanguageCodeAt turns it back into a code. A locale without an entry and an index out of
 * range both end at the first language, while an unknown code gives -1.
 */
#include "context/languages.h"

namespace kvx::context {

namespace {

// The order is part of the stored data, since saved settings and kLocaleLanguages refer to rows by
// position; a new language belongs at the end. Raising kLanguageCount without adding a row leaves
// null pointers that LanguageIndexOfCode would compare against.
constexpr Language kLanguages[kLanguageCount] = {
    {"en", "STRING_LANG_ENGLAND", "English"},        {"zh_CN", "STRING_LANG_CHINA", "简体中文"},
    {"ja", "STRING_LANG_JAPANESE", "日本語"},        {"ko", "STRING_LANG_KOREAN", "한국어"},
    {"zh_TW", "STRING_LANG_TAIWAN", "繁體中文"},     {"vi", "STRING_LANG_VIETNAMESE", "Tiếng Việt"},
    {"fr", "STRING_LANG_FRENCH", "Français"},        {"id", "STRING_LANG_INDONESIAN", "Indonesia"},
    {"it", "STRING_LANG_ITALIAN", "Italiano"},       {"es", "STRING_LANG_SPAISH", "Español"},
    {"tr", "STRING_LANG_TURKIC", "Türkçe"},          {"th", "STRING_LANG_THAI", "ไทย"},
    {"pt_BR", "STRING_LANG_PORTGUESE", "Português"}, {"ar", "STRING_LANG_ARABIC", "العربية"},
    {"ru", "STRING_LANG_RUSSIAN", "Русский"},        {"de", "STRING_LANG_GERMAN", "Deutsch"},
    {"pl", "STRING_LANG_POLISH", "Polski"},          {"ms", "STRING_LANG_MALAY", "Melayu"},
};

// The whole identifier has to match, so 1031 and 66567 need separate entries although both lead to
// 15, "de".
struct LocaleLanguage {
  uint32_t localeId;
  int languageType;
};

// Every regional variant that should start in a language other than English.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {2052, 1},  {133124, 1}, {1041, 2},   {1042, 3},   {1028, 4},   {3076, 4},   {4100, 4},
    {5124, 4},  {197636, 4}, {1066, 5},   {1036, 6},   {1057, 7},   {1040, 8},   {2064, 8},
    {1034, 9},  {2058, 9},   {3082, 9},   {4106, 9},   {5130, 9},   {6154, 9},   {7178, 9},
    {8202, 9},  {9226, 9},   {10250, 9},  {11274, 9},  {12298, 9},  {13322, 9},  {14346, 9},
    {15370, 9}, {16394, 9},  {17418, 9},  {18442, 9},  {19466, 9},  {20490, 9},  {1055, 10},
    {1054, 11}, {1046, 12},  {2070, 12},  {2049, 13},  {3073, 13},  {4097, 13},  {5121, 13},
    {6145, 13}, {11265, 13}, {12289, 13}, {13313, 13}, {14337, 13}, {15361, 13}, {1049, 14},
    {1031, 15}, {2055, 15},  {3079, 15},  {4103, 15},  {5127, 15},  {66567, 15}, {1045, 16},
    {1086, 17}, {2110, 17},
};

constexpr FontFile kFonts[kFontCount] = {
    {"LomaN.ttf", "Loma", "Loma (TrueType)", 138},
    {"LomaB.ttf", "Loma Bold", "Loma Bold (TrueType)", 139},
    {"SourceHanSansCNRegular.ttf", "思源黑体 CN Regular", "思源黑体 CN Regular (TrueType)", 143},
    {"SourceHanSansCNBold.ttf", "思源黑体 CN Bold", "思源黑体 CN Bold (TrueType)", 142},
};

}  // namespace

std::span<const Language> Languages() { return kLanguages; }

int LanguageIndexOfCode(std::string_view code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (code == kLanguages[i].code) return i;
  }
  return -1;
}

const char* LanguageCodeAt(int index) {
  // Loaded settings can hold an index of any size, and LanguageIndexOfCode can return -1; both are
  // caught here before the array is read.
  if (index < 0 || index >= kLanguageCount) return kLanguages[0].code;
  return kLanguages[index].code;
}

// No entry maps to 0, so 0 means the identifier is not listed. For example, 1036 gives 6, which is
// "fr", and 1033 falls through to 0, "en".
int LanguageTypeOfLocale(uint32_t localeId) {
  for (const LocaleLanguage& entry : kLocaleLanguages) {
    if (entry.localeId == localeId) return entry.languageType;
  }
  return 0;
}

std::span<const FontFile> Fonts() { return kFonts; }

}  // namespace kvx::context
