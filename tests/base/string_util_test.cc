/*
 * Pins down the edge cases of the string helpers: splitting, strict integer parsing, UTF-8
 * truncation, ASCII lowercasing, affix tests and percent-encoding. Each test calls the helpers
 * directly on literals, and no state is shared between tests.
 */
#include "base/string_util.h"

#include <gtest/gtest.h>

namespace kvx::base {
namespace {

TEST(StringUtilTest, Split) {
  std::vector<std::string> parts;
  EXPECT_EQ(Split("1_2_3", '_', &parts), 3u);
  EXPECT_EQ(parts, (std::vector<std::string>{"1", "2", "3"}));
  // Empty input still gives one part, so a count of zero is not how emptiness shows.
  EXPECT_EQ(Split("", '_', &parts), 1u);
  // The same vector is reused: exactly three parts afterwards shows that Split replaces old
  // contents instead of appending.
  EXPECT_EQ(Split("a__", '_', &parts), 3u);
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "", ""}));
}

TEST(StringUtilTest, StrictIntegerParsing) {
  // The whole text must be a number: blanks, trailing letters and a lone sign fail. The last case
  // is INT64_MAX plus one.
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {{"0", true, 0},    {"-12", true, -12}, {"+7", true, 7},
               {"", false, 0},    {"1a", false, 0},   {" 1", false, 0},
               {"+-1", false, 0}, {"-", false, 0},    {"9223372036854775808", false, 0}};
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(ParseInt64(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int32_t small = 0;
  EXPECT_FALSE(ParseInt32("2147483648", &small));
  uint64_t u = 0;
  EXPECT_FALSE(ParseUint64("-1", &u));
}

TEST(StringUtilTest, TruncateUtf8KeepsWholeCharacters) {
  EXPECT_EQ(TruncateUtf8("abc", 32), "abc");
  // A limit of 32 keeps 31 bytes, one fewer than the limit.
  EXPECT_EQ(TruncateUtf8(std::string(40, 'x'), 32), std::string(31, 'x'));
  // 30 ASCII bytes then a 2-byte character: byte 31 would split it.
  std::string text = std::string(30, 'x') + "\xc3\xa9" + "y";
  EXPECT_EQ(TruncateUtf8(text, 32), std::string(30, 'x'));
  EXPECT_EQ(TruncateUtf8("abc", 0), "");
}

TEST(StringUtilTest, CaseAndAffixes) {
  EXPECT_EQ(ToLowerAscii("ClickMe"), "clickme");
  EXPECT_TRUE(StartsWith("launcher_temp", "launcher"));
  EXPECT_FALSE(StartsWith("la", "launcher"));
  EXPECT_TRUE(EndsWith("x.patch", ".patch"));
  EXPECT_FALSE(EndsWith("h", ".patch"));
}

TEST(StringUtilTest, PercentEncodeKeepsUnreservedAndChosenCharacters) {
  EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(PercentEncode("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(PercentEncode("a b/c", "/"), "a%20b/c");
  // The explicit length keeps the leading zero byte, where a plain literal would end.
  EXPECT_EQ(PercentEncode(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(PercentEncode(""), "");
}

}  // namespace
}  // namespace kvx::base
