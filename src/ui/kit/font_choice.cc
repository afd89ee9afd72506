#include "ui/kit/font_choice.h"

namespace kvx::ui::kit {

namespace {

constexpr EmbeddedFace kFaces[] = {
    {"LomaN.ttf", kThaiFamily, false, true},
    {"LomaB.ttf", kThaiFamily, true, true},
    {"SourceHanSansCNRegular.ttf", kCjkFamily, false, true},
    {"SourceHanSansCNBold.ttf", kCjkFamily, true, true},
    {"NotoSans-Regular.ttf", kLatinFamily, false, false},
    {"NotoSans-Bold.ttf", kLatinFamily, true, false},
    {"NotoSansArabic-Regular.ttf", kArabicFamily, false, false},
    {"NotoSansArabic-Bold.ttf", kArabicFamily, true, false},
};

}  // namespace

std::span<const EmbeddedFace> EmbeddedFaces() { return kFaces; }

std::vector<std::string> FamilyChainForLanguage(std::string_view languageCode) {
  if (languageCode == "th") return {kThaiFamily, kCjkFamily, kLatinFamily, kArabicFamily};
  if (languageCode == "ar") return {kArabicFamily, kLatinFamily, kCjkFamily, kThaiFamily};
  // The CJK face's Latin lacks letters such as ş, ğ, ł and ą; mixing two
  // designs inside one word reads badly, so these languages take the Latin
  // face whole.
  if (languageCode == "tr" || languageCode == "pl") {
    return {kLatinFamily, kCjkFamily, kThaiFamily, kArabicFamily};
  }
  return {kCjkFamily, kLatinFamily, kThaiFamily, kArabicFamily};
}

bool IsRightToLeftLanguage(std::string_view languageCode) { return languageCode == "ar"; }

bool TextAntiAlias(bool fontsInstalled, const kvx::context::ProcessOverride& renderOption) {
  return fontsInstalled && kvx::context::TextAntiAliasFor(renderOption);
}

}  // namespace kvx::ui::kit
