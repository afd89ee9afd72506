/*
 * Splits a locale name into language, script, region and modifier, each in one fixed letter case.
 * ParseLocaleName cuts off the modifier and the codeset, then tells the remaining parts by their
 * length and kind of character. The caller's result is written only when the language is valid.
 */
#include "platform/common/locale_name.h"

#include <algorithm>
#include <vector>

#include "base/string_util.h"

namespace kvx::platform::common {
namespace {

bool AllOf(const std::string& text, bool (*predicate)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), predicate);
}
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The text must not be empty, since its first character is written; the caller passes four
// letters.
std::string TitleAscii(const std::string& text) {
  std::string out = base::ToLowerAscii(text);
  out[0] = UpperAscii(out.substr(0, 1))[0];
  return out;
}

}  // namespace

bool ParseLocaleName(const std::string& text, LocaleName* out) {
  LocaleName name;
  // language[_territory][.codeset][@modifier], or a BCP 47 tag with '-'.
  size_t at = text.find('@');
  if (at != std::string::npos) name.modifier = base::ToLowerAscii(text.substr(at + 1));
  // Without an '@' the position is npos and the whole text stays. The codeset goes before '-'
  // turns into '_', so the hyphen of "UTF-8" never makes a part.
  std::string basePart = text.substr(0, at);
  basePart = basePart.substr(0, basePart.find('.'));
  std::replace(basePart.begin(), basePart.end(), '-', '_');
  std::vector<std::string> parts;
  base::Split(basePart, '_', &parts);
  if (parts[0].size() < 2 || parts[0].size() > 3 || !AllOf(parts[0], IsAlpha)) return false;
  name.language = base::ToLowerAscii(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // A script counts only ahead of the region. A part that fits no branch is skipped without
    // failing the parse.
    if (part.size() == 4 && AllOf(part, IsAlpha) && name.script.empty() && name.region.empty()) {
      name.script = TitleAscii(part);
    } else if (((part.size() == 2 && AllOf(part, IsAlpha)) ||
                (part.size() == 3 && AllOf(part, IsDigit))) &&
               name.region.empty()) {
      name.region = UpperAscii(part);
    } else if (part.size() >= 5 && AllOf(part, IsAlpha) && name.modifier.empty()) {
      // A BCP 47 variant such as "ca-ES-valencia" plays the modifier's role.
      name.modifier = base::ToLowerAscii(part);
    }
  }
  *out = std::move(name);
  return true;
}

}  // namespace kvx::platform::common
