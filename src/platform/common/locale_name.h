// Locale names as the environment gives them ("es_ES.UTF-8", "de_AT@euro",
// "zh_Hant_TW", "pt-BR") split into their parts.
#pragma once

#include <string>

namespace kvx::platform::common {

struct LocaleName {
  std::string language;  // "es", lower case, 2 or 3 letters
  std::string script;    // "Hant", title case, or empty
  std::string region;    // "ES" or "419", upper case, or empty
  std::string modifier;  // "euro", "latin", "valencia", lower case, or empty
};

// False when the text does not start with a language code ("C", "POSIX",
// empty).
bool ParseLocaleName(const std::string& text, LocaleName* out);

}  // namespace kvx::platform::common
