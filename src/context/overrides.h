// Process-wide values the command line sets before any thread exists and the
// rest of the launcher reads afterwards without locking.
#pragma once

#include <string>

namespace kvx::context {

// One override: a short text and whether it was given at all. An empty
// argument leaves it unset, so "set_platform ''" behaves like no override.
class ProcessOverride {
 public:
  // Longest value kept, in bytes; longer input is cut on a UTF-8 character
  // boundary instead of being refused, so an odd argument never stops a start.
  static constexpr size_t kMaxBytes = 31;

  // Ignored when `text` is empty.
  void Set(const std::string& text);
  void Clear();
  bool IsSet() const { return set_; }
  const std::string& value() const { return value_; }

 private:
  std::string value_;
  bool set_ = false;
};

// The language code chosen with "set_language".
ProcessOverride& LanguageOverride();
// The platform word handed to the game instead of "win".
ProcessOverride& PlatformOverride();
// The text rendering word of "set_language <code> <word>".
ProcessOverride& TextRenderOption();

// Whether text is drawn anti-aliased once the fonts are in place: yes unless
// a rendering word other than "text_anti_alias" or "taa" was given.
bool TextAntiAliasFor(const ProcessOverride& option);

}  // namespace kvx::context
