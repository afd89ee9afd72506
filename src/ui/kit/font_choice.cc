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

std::vector<std::string> FamilyChainForLanguage(std::string_view language_code) {
  if (language_code == "th") return {kThaiFamily, kCjkFamily, kLatinFamily, kArabicFamily};
  if (language_code == "ar") return {kArabicFamily, kLatinFamily, kCjkFamily, kThaiFamily};
  // The CJK face's Latin lacks letters such as ş, ğ, ł and ą; mixing two
  // designs inside one word reads badly, so these languages take the Latin
  // face whole.
  if (language_code == "tr" || language_code == "pl") {
    return {kLatinFamily, kCjkFamily, kThaiFamily, kArabicFamily};
  }
  return {kCjkFamily, kLatinFamily, kThaiFamily, kArabicFamily};
}

bool IsRightToLeftLanguage(std::string_view language_code) { return language_code == "ar"; }

bool TextAntiAlias(bool fonts_installed, const kvx::context::ProcessOverride& render_option) {
  return fonts_installed && kvx::context::TextAntiAliasFor(render_option);
}

}  // namespace kvx::ui::kit
