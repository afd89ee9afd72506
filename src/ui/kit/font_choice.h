// Which faces draw which language. The launcher installs four faces (Loma
// regular and bold, Source Han Sans CN regular and bold, the latter being
// Noto Sans CJK SC) and carries four more that it registers for itself only:
// Noto Sans for the Latin letters the CJK face lacks (Turkish and Polish
// ones among them) and Noto Sans Arabic. No Qt here: the rules are plain
// data and are tested as such.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/overrides.h"

namespace kvx::ui::kit {

struct EmbeddedFace {
  const char* file;    // embedded file name; the installed ones keep it in the fonts folder
  const char* family;  // family name inside the file
  bool bold;
  bool installed;  // written to the fonts folder (else registered in-process only)
};

inline constexpr char kCjkFamily[] = "Noto Sans CJK SC";
inline constexpr char kThaiFamily[] = "Loma";
inline constexpr char kLatinFamily[] = "Noto Sans";
inline constexpr char kArabicFamily[] = "Noto Sans Arabic";

std::span<const EmbeddedFace> EmbeddedFaces();

// Families for the text of `language_code`, best first; later ones supply
// the characters the earlier ones lack. Chinese names its CJK face first,
// so no other CJK face's glyph forms creep in.
std::vector<std::string> FamilyChainForLanguage(std::string_view languageCode);

// Arabic is laid out right to left.
bool IsRightToLeftLanguage(std::string_view languageCode);

// Anti-aliased text needs the installed faces; a rendering word given on
// the command line can turn it off.
bool TextAntiAlias(bool fontsInstalled, const kvx::context::ProcessOverride& renderOption);

}  // namespace kvx::ui::kit
