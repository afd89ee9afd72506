// Locale names to Windows locale identifiers (LCIDs), the numbers the
// language choice and reports are keyed on.
//
// Keys are "ll", "ll_RR", "ll_Ssss", "ll_Ssss_RR" and "ll_RR@modifier". A
// language alone maps to the identifier Windows uses as that language's
// default (es -> es-ES 3082 with modern sort, pt -> pt-BR 1046, zh -> zh-CN
// 2052, ar -> ar-SA 1025, sr -> sr-Latn-RS 9242). A region the table does not
// know falls back to the language. Alternate sort orders (es-ES traditional
// 1034, de-DE phone book 66567, zh-CN stroke 133124, zh-TW pronunciation
// 197636) have no locale name and are never produced.
#include <string_view>

#include "platform/common/locale_name.h"
#include "platform/platform.h"

namespace kvx::platform {
namespace {

// One row of the lookup: a key in the exact spelling that LocaleIdFromName builds, and the
// identifier it leads to.
struct LocaleEntry {
  // Compared exactly with keys made from ParseLocaleName's parts, so language and modifier are
  // lower case, the script title case and the region upper case; a row spelled otherwise would not
  // match. The view points at a string literal, which lives as long as the program.
  std::string_view key;
  // Must not be 0, which Find returns for a missing key. The low ten bits are the primary language
  // and the bits above them the sublanguage: es_MX is 2 * 1024 + 10 = 2058. Croatian, Bosnian and
  // Serbian share the primary language 26, so only the whole number tells them apart.
  uint32_t id;
};

// Each language has a row without a region, the last resort for regions not listed: de_BE has no
// row and ends at de, 1031. A new language needs such a row too. It need not agree with the row of
// the usual region: sr is 9242, but sr_RS is 10266. Should a key appear twice, the upper row wins.
constexpr LocaleEntry kLocaleTable[] = {
    // Arabic
    {"ar", 1025},
    {"ar_SA", 1025},
    {"ar_IQ", 2049},
    {"ar_EG", 3073},
    {"ar_LY", 4097},
    {"ar_DZ", 5121},
    {"ar_MA", 6145},
    {"ar_TN", 7169},
    {"ar_OM", 8193},
    {"ar_YE", 9217},
    {"ar_SY", 10241},
    {"ar_JO", 11265},
    {"ar_LB", 12289},
    {"ar_KW", 13313},
    {"ar_AE", 14337},
    {"ar_BH", 15361},
    {"ar_QA", 16385},
    // Chinese
    {"zh", 2052},
    {"zh_CN", 2052},
    {"zh_TW", 1028},
    {"zh_HK", 3076},
    {"zh_SG", 4100},
    {"zh_MO", 5124},
    {"zh_Hans", 2052},
    {"zh_Hant", 1028},
    // English
    {"en", 1033},
    {"en_US", 1033},
    {"en_GB", 2057},
    {"en_AU", 3081},
    {"en_CA", 4105},
    {"en_NZ", 5129},
    {"en_IE", 6153},
    {"en_ZA", 7177},
    {"en_JM", 8201},
    {"en_029", 9225},
    {"en_BZ", 10249},
    {"en_TT", 11273},
    {"en_ZW", 12297},
    {"en_PH", 13321},
    {"en_ID", 14345},
    {"en_HK", 15369},
    {"en_IN", 16393},
    {"en_MY", 17417},
    {"en_SG", 18441},
    {"en_AE", 19465},
    // French
    {"fr", 1036},
    {"fr_FR", 1036},
    {"fr_BE", 2060},
    {"fr_CA", 3084},
    {"fr_CH", 4108},
    {"fr_LU", 5132},
    {"fr_MC", 6156},
    {"fr_RE", 8204},
    {"fr_CD", 9228},
    {"fr_SN", 10252},
    {"fr_CM", 11276},
    {"fr_CI", 12300},
    {"fr_ML", 13324},
    {"fr_MA", 14348},
    {"fr_HT", 15372},
    // German
    {"de", 1031},
    {"de_DE", 1031},
    {"de_CH", 2055},
    {"de_AT", 3079},
    {"de_LU", 4103},
    {"de_LI", 5127},
    // Italian, Portuguese
    {"it", 1040},
    {"it_IT", 1040},
    {"it_CH", 2064},
    {"pt", 1046},
    {"pt_BR", 1046},
    {"pt_PT", 2070},
    // Spanish
    {"es", 3082},
    {"es_ES", 3082},
    {"es_MX", 2058},
    {"es_GT", 4106},
    {"es_CR", 5130},
    {"es_PA", 6154},
    {"es_DO", 7178},
    {"es_VE", 8202},
    {"es_CO", 9226},
    {"es_PE", 10250},
    {"es_AR", 11274},
    {"es_EC", 12298},
    {"es_CL", 13322},
    {"es_UY", 14346},
    {"es_PY", 15370},
    {"es_BO", 16394},
    {"es_SV", 17418},
    {"es_HN", 18442},
    {"es_NI", 19466},
    {"es_PR", 20490},
    {"es_US", 21514},
    {"es_419", 22538},
    {"es_CU", 23562},
    // Malay
    {"ms", 1086},
    {"ms_MY", 1086},
    {"ms_BN", 2110},
    // Serbian, Bosnian, Croatian, and other languages written in two scripts
    {"sr", 9242},
    {"sr_Latn", 9242},
    {"sr_Cyrl", 10266},
    {"sr_RS", 10266},
    {"sr_Latn_RS", 9242},
    {"sr_Cyrl_RS", 10266},
    {"sr_ME", 12314},
    {"sr_Latn_ME", 11290},
    {"sr_Cyrl_ME", 12314},
    {"bs", 5146},
    {"bs_BA", 5146},
    {"bs_Latn_BA", 5146},
    {"bs_Cyrl_BA", 8218},
    {"hr", 1050},
    {"hr_HR", 1050},
    {"hr_BA", 4122},
    {"az", 1068},
    {"az_AZ", 1068},
    {"az_Latn_AZ", 1068},
    {"az_Cyrl_AZ", 2092},
    {"uz", 1091},
    {"uz_UZ", 1091},
    {"uz_Latn_UZ", 1091},
    {"uz_Cyrl_UZ", 2115},
    // One identifier per language (with its usual region)
    {"af", 1078},
    {"af_ZA", 1078},
    {"am", 1118},
    {"am_ET", 1118},
    {"as", 1101},
    {"as_IN", 1101},
    {"ba", 1133},
    {"ba_RU", 1133},
    {"be", 1059},
    {"be_BY", 1059},
    {"bg", 1026},
    {"bg_BG", 1026},
    {"bn", 1093},
    {"bn_IN", 1093},
    {"bn_BD", 2117},
    {"bo", 1105},
    {"bo_CN", 1105},
    {"br", 1150},
    {"br_FR", 1150},
    {"ca", 1027},
    {"ca_ES", 1027},
    {"ca_ES@valencia", 2051},
    {"ckb", 1170},
    {"ckb_IQ", 1170},
    {"co", 1155},
    {"co_FR", 1155},
    {"cs", 1029},
    {"cs_CZ", 1029},
    {"cy", 1106},
    {"cy_GB", 1106},
    {"da", 1030},
    {"da_DK", 1030},
    {"dv", 1125},
    {"dv_MV", 1125},
    {"el", 1032},
    {"el_GR", 1032},
    {"et", 1061},
    {"et_EE", 1061},
    {"eu", 1069},
    {"eu_ES", 1069},
    {"fa", 1065},
    {"fa_IR", 1065},
    {"fi", 1035},
    {"fi_FI", 1035},
    {"fil", 1124},
    {"fil_PH", 1124},
    {"fo", 1080},
    {"fo_FO", 1080},
    {"fy", 1122},
    {"fy_NL", 1122},
    {"ga", 2108},
    {"ga_IE", 2108},
    {"gd", 1169},
    {"gd_GB", 1169},
    {"gl", 1110},
    {"gl_ES", 1110},
    {"gu", 1095},
    {"gu_IN", 1095},
    {"ha", 1128},
    {"ha_NG", 1128},
    {"he", 1037},
    {"he_IL", 1037},
    {"hi", 1081},
    {"hi_IN", 1081},
    {"hsb", 1070},
    {"hsb_DE", 1070},
    {"hu", 1038},
    {"hu_HU", 1038},
    {"hy", 1067},
    {"hy_AM", 1067},
    {"id", 1057},
    {"id_ID", 1057},
    {"ig", 1136},
    {"ig_NG", 1136},
    {"is", 1039},
    {"is_IS", 1039},
    {"ja", 1041},
    {"ja_JP", 1041},
    {"ka", 1079},
    {"ka_GE", 1079},
    {"kk", 1087},
    {"kk_KZ", 1087},
    {"kl", 1135},
    {"kl_GL", 1135},
    {"km", 1107},
    {"km_KH", 1107},
    {"kn", 1099},
    {"kn_IN", 1099},
    {"ko", 1042},
    {"ko_KR", 1042},
    {"kok", 1111},
    {"kok_IN", 1111},
    {"ky", 1088},
    {"ky_KG", 1088},
    {"lb", 1134},
    {"lb_LU", 1134},
    {"lo", 1108},
    {"lo_LA", 1108},
    {"lt", 1063},
    {"lt_LT", 1063},
    {"lv", 1062},
    {"lv_LV", 1062},
    {"mi", 1153},
    {"mi_NZ", 1153},
    {"mk", 1071},
    {"mk_MK", 1071},
    {"ml", 1100},
    {"ml_IN", 1100},
    {"mn", 1104},
    {"mn_MN", 1104},
    {"mr", 1102},
    {"mr_IN", 1102},
    {"mt", 1082},
    {"mt_MT", 1082},
    {"my", 1109},
    {"my_MM", 1109},
    {"nb", 1044},
    {"nb_NO", 1044},
    {"no", 1044},
    {"no_NO", 1044},
    {"nn", 2068},
    {"nn_NO", 2068},
    {"ne", 1121},
    {"ne_NP", 1121},
    {"nl", 1043},
    {"nl_NL", 1043},
    {"nl_BE", 2067},
    {"nso", 1132},
    {"nso_ZA", 1132},
    {"oc", 1154},
    {"oc_FR", 1154},
    {"or", 1096},
    {"or_IN", 1096},
    {"pa", 1094},
    {"pa_IN", 1094},
    {"pl", 1045},
    {"pl_PL", 1045},
    {"ps", 1123},
    {"ps_AF", 1123},
    {"rm", 1047},
    {"rm_CH", 1047},
    {"ro", 1048},
    {"ro_RO", 1048},
    {"ro_MD", 2072},
    {"ru", 1049},
    {"ru_RU", 1049},
    {"ru_MD", 2073},
    {"rw", 1159},
    {"rw_RW", 1159},
    {"sa", 1103},
    {"sa_IN", 1103},
    {"sah", 1157},
    {"sah_RU", 1157},
    {"se", 1083},
    {"se_NO", 1083},
    {"si", 1115},
    {"si_LK", 1115},
    {"sk", 1051},
    {"sk_SK", 1051},
    {"sl", 1060},
    {"sl_SI", 1060},
    {"so", 1143},
    {"so_SO", 1143},
    {"sq", 1052},
    {"sq_AL", 1052},
    {"st", 1072},
    {"st_ZA", 1072},
    {"sv", 1053},
    {"sv_SE", 1053},
    {"sv_FI", 2077},
    {"sw", 1089},
    {"sw_KE", 1089},
    {"syr", 1114},
    {"syr_SY", 1114},
    {"ta", 1097},
    {"ta_IN", 1097},
    {"te", 1098},
    {"te_IN", 1098},
    {"tg", 1064},
    {"tg_TJ", 1064},
    {"th", 1054},
    {"th_TH", 1054},
    {"ti", 1139},
    {"ti_ET", 1139},
    {"tk", 1090},
    {"tk_TM", 1090},
    {"tn", 1074},
    {"tn_ZA", 1074},
    {"tr", 1055},
    {"tr_TR", 1055},
    {"ts", 1073},
    {"ts_ZA", 1073},
    {"tt", 1092},
    {"tt_RU", 1092},
    {"ug", 1152},
    {"ug_CN", 1152},
    {"uk", 1058},
    {"uk_UA", 1058},
    {"ur", 1056},
    {"ur_PK", 1056},
    {"ve", 1075},
    {"ve_ZA", 1075},
    {"vi", 1066},
    {"vi_VN", 1066},
    {"wo", 1160},
    {"wo_SN", 1160},
    {"xh", 1076},
    {"xh_ZA", 1076},
    {"yi", 1085},
    {"yo", 1130},
    {"yo_NG", 1130},
    {"zu", 1077},
    {"zu_ZA", 1077},
};

// Old or alternative language codes still seen in locale names.
struct LanguageAlias {
  // Lower case, because ParseLocaleName has already lowered the language it is compared with.
  std::string_view oldCode;
  // Has to be a language with rows in kLocaleTable, or the replacement would lead nowhere.
  std::string_view code;
};
// The old codes have no rows of their own: without the replacement iw_IL would give 0, while as
// he_IL it gives 1037.
constexpr LanguageAlias kLanguageAliases[] = {
    {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"tl", "fil"}};

// A scan from the top for an equal key. The whole key must match, so "es" does not find "es_ES".
// The result 0 means no row and sends LocaleIdFromName on to its next candidate.
uint32_t Find(const std::string& key) {
  for (const LocaleEntry& entry : kLocaleTable) {
    if (entry.key == key) return entry.id;
  }
  return 0;
}

// The replacement is done once and not looked up again, so a current code must not be listed as an
// old one as well. A code without an alias comes back unchanged.
std::string CanonicalLanguage(const std::string& language) {
  for (const LanguageAlias& alias : kLanguageAliases) {
    if (alias.oldCode == language) return std::string(alias.code);
  }
  return language;
}

// glibc writes the script as a modifier ("sr_RS@latin").
std::string ScriptOf(const common::LocaleName& name) {
  // A script written as its own part wins over one given by the modifier.
  if (!name.script.empty()) return name.script;
  // Spelled as ParseLocaleName spells a script, so that sr_RS@latin and sr_Latn_RS build the same
  // key. Other modifiers, such as "euro", give no script.
  if (name.modifier == "latin") return "Latn";
  if (name.modifier == "cyrillic") return "Cyrl";
  return {};
}

}  // namespace

// Builds up to five keys and returns the identifier of the first that has a row, or 0 when the
// text has no language code or the language has no rows. For sr_RS@latin the key with the modifier
// misses, then sr_Latn_RS gives 9242.
uint32_t LocaleIdFromName(const std::string& text) {
  common::LocaleName name;
  if (!common::ParseLocaleName(text, &name)) return 0;
  // Comes before the keys are built, so that an old code works with a region too: tl_PH becomes
  // fil_PH, 1124.
  std::string language = CanonicalLanguage(name.language);
  std::string script = ScriptOf(name);
  // Most specific first.
  std::string candidates[5];
  // Of the table's keys only ca_ES@valencia has this form. For de_AT@euro the slot finds nothing
  // and de_AT gives 3079.
  if (!name.region.empty() && !name.modifier.empty()) {
    candidates[0] = language + "_" + name.region + "@" + name.modifier;
  }
  // Has to come before the key without the script: sr_Latn_ME is 11290, but sr_ME is 12314.
  if (!name.region.empty() && !script.empty()) {
    candidates[1] = language + "_" + script + "_" + name.region;
  }
  // The region goes before the script: zh_Hant_HK has no row, so zh_HK gives 3076, where zh_Hant
  // would give 1028.
  if (!name.region.empty()) candidates[2] = language + "_" + name.region;
  // With a region that is not listed the script still counts: sr_Cyrl_DE ends at sr_Cyrl, 10266,
  // and not at sr, 9242.
  if (!script.empty()) candidates[3] = language + "_" + script;
  candidates[4] = language;
  for (const std::string& key : candidates) {
    // A slot whose parts the name lacks stays empty; the last one is always filled, since the
    // parser requires a language.
    if (key.empty()) continue;
    if (uint32_t id = Find(key)) return id;
  }
  return 0;
}

}  // namespace kvx::platform
