/*
 * Pins down how a version of three numbers joined by underscores is split and shown as dotted
 * text. Both functions swap the last two numbers. For a shape they do not accept,
 * FormatDisplayVersion returns its input unchanged, while SplitVersion returns false and zeros.
 */
#include "context/version_text.h"

#include <gtest/gtest.h>

namespace kvx::context {
namespace {

TEST(FormatDisplayVersionTest, Table) {
  const struct {
    const char* version;
    const char* display;
  } cases[] = {
      {"1020304_15_7", "1.2.3.4.7.15"},
      {"5_1_2", "0.0.5.2.1"},
      {"10000_1_2", "0.100.0.2.1"},
      {"10077_3_9", "1.0.77.9.3"},
      {"1000000_0_0", "100.0.0.0.0"},
      {"2000000_1_1", "2.0.0.0.1.1"},
      {"101_0_0", "0.1.1.0.0"},
      {"0_0_0", "0.0.0.0.0"},
      {"1.2.3", "1.2.3"},
      {"", ""},
      {"1_2", "1_2"},
      {"1_2_3_4", "1_2_3_4"},
      {"a_b_c", "a_b_c"},
      {"10077_x_1", "10077_x_1"},
      {"-5_1_2", "-5_1_2"},
      {"99999999999_1_1", "99999999999_1_1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDisplayVersion(c.version), c.display) << c.version;
  }
}

TEST(SplitVersionTest, ReturnsReleaseOrder) {
  int64_t first = 0, second = 0, third = 0;
  ASSERT_TRUE(SplitVersion("10077_2_31", &first, &second, &third));
  EXPECT_EQ(first, 10077);
  EXPECT_EQ(second, 31);
  EXPECT_EQ(third, 2);
}

TEST(SplitVersionTest, RefusesOtherShapesWithZeros) {
  for (const char* version : {"1_2", "1_2_3_4", "a_2_3", "1__3", "", "1.2.3"}) {
    // Starting from 7 shows that a refusal overwrites the outputs.
    int64_t first = 7, second = 7, third = 7;
    EXPECT_FALSE(SplitVersion(version, &first, &second, &third)) << version;
    EXPECT_EQ(first, 0) << version;
    EXPECT_EQ(second, 0) << version;
    EXPECT_EQ(third, 0) << version;
  }
}

}  // namespace
}  // namespace kvx::context
