/*
 * Checks the values that override settings for the whole process: how they are set, cut and
 * cleared, and how one of them chooses text smoothing. They outlive a single test, so a test that
 * sets a shared one has to clear it again.
 */
#include "context/overrides.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::context {
namespace {

TEST(ProcessOverrideTest, EmptyArgumentLeavesItUnset) {
  ProcessOverride value;
  value.Set("");
  EXPECT_FALSE(value.IsSet());
  value.Set("ko");
  EXPECT_TRUE(value.IsSet());
  EXPECT_EQ(value.value(), "ko");
  value.Set("");  // a later empty argument does not clear it either
  EXPECT_EQ(value.value(), "ko");
}

// The limit is 31 bytes. With 30 letters a two-byte character would end at 32 and is dropped
// whole; with 29 it ends at 31 and stays.
TEST(ProcessOverrideTest, LongValuesAreCutOnACharacterBoundary) {
  ProcessOverride ascii;
  ascii.Set(std::string(40, 'a'));
  EXPECT_EQ(ascii.value(), std::string(31, 'a'));

  // 30 bytes and a two-byte character: keeping 31 bytes would split it.
  ProcessOverride utf8;
  utf8.Set(std::string(30, 'a') + "\xC3\xA9");
  EXPECT_TRUE(utf8.IsSet());
  EXPECT_EQ(utf8.value(), std::string(30, 'a'));

  ProcessOverride exact;
  exact.Set(std::string(29, 'a') + "\xC3\xA9");
  EXPECT_EQ(exact.value(), std::string(29, 'a') + "\xC3\xA9");
}

// With no option given, smoothing is on. A given word must match exactly, so "TAA" and "taa " with
// a space turn it off.
TEST(ProcessOverrideTest, TextAntiAliasOnlyForItsTwoWords) {
  ProcessOverride unset;
  EXPECT_TRUE(TextAntiAliasFor(unset));
  const struct {
    const char* word;
    bool antiAlias;
  } cases[] = {{"taa", true},
               {"text_anti_alias", true},
               {"TAA", false},
               {"taa ", false},
               {"cleartype", false}};
  for (const auto& c : cases) {
    ProcessOverride option;
    option.Set(c.word);
    EXPECT_EQ(TextAntiAliasFor(option), c.antiAlias) << c.word;
  }
}

TEST(ProcessOverrideTest, TheThreeOverridesAreSeparateValues) {
  LanguageOverride().Set("ko");
  EXPECT_FALSE(PlatformOverride().IsSet());
  EXPECT_FALSE(TextRenderOption().IsSet());
  // Each call must return the same object, or a value set in one place would not be seen in
  // another.
  EXPECT_EQ(&LanguageOverride(), &LanguageOverride());
  // These tests have no fixture to clear the value, and "ko" would otherwise still be set
  // afterwards.
  LanguageOverride().Clear();
  EXPECT_FALSE(LanguageOverride().IsSet());
  EXPECT_EQ(LanguageOverride().value(), "");
}

}  // namespace
}  // namespace kvx::context
