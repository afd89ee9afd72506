/*
 * Holds the process-wide override values, each a function-local static handed out by reference, so
 * what one caller sets every later caller of the same accessor sees.
 */
#include "context/overrides.h"

#include "base/string_util.h"

namespace kvx::context {

void ProcessOverride::Set(const std::string& text) {
  // Returns before touching either member, so an earlier value survives an empty text.
  if (text.empty()) return;
  // TruncateUtf8 takes the buffer size including its terminator.
  value_ = base::TruncateUtf8(text, kMaxBytes + 1);
  set_ = true;
}

void ProcessOverride::Clear() {
  value_.clear();
  set_ = false;
}

ProcessOverride& LanguageOverride() {
  static ProcessOverride value;
  return value;
}

ProcessOverride& PlatformOverride() {
  static ProcessOverride value;
  return value;
}

ProcessOverride& TextRenderOption() {
  static ProcessOverride value;
  return value;
}

bool TextAntiAliasFor(const ProcessOverride& option) {
  if (!option.IsSet()) return true;
  // The match is exact: "TAA" turns anti-aliasing off.
  return option.value() == "text_anti_alias" || option.value() == "taa";
}

}  // namespace kvx::context
