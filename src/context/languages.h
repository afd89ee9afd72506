// The launcher's fixed language and font tables, and the first-start mapping
// from the user's locale to a language.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kvx::context {

struct Language {
  const char* code;        // string table file name without ".ini"
  const char* nameId;      // string id of the language's name
  const char* nativeName;  // the name as every string table spells it
};

inline constexpr int kLanguageCount = 18;

// In index order; the index is the settings' languageType.
std::span<const Language> Languages();
// Index of the exact code, -1 when the table has none.
int LanguageIndexOfCode(std::string_view code);
// Code at `index`; the first code ("en") for an index outside the table.
const char* LanguageCodeAt(int index);
// languageType for a Windows locale identifier at first start; 0 for every
// identifier the table does not list.
int LanguageTypeOfLocale(uint32_t localeId);

struct FontFile {
  const char* file;               // file name in the fonts folder
  const char* faceName;           // face the skin's logical fonts map to
  const char* registryValueName;  // registration name of the file
  int resourceId;                 // id of the embedded copy
};

inline constexpr int kFontCount = 4;

std::span<const FontFile> Fonts();

}  // namespace kvx::context
