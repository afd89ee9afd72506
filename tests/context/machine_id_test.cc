/*
 * Checks how the machine identifier is joined from a name and numbers, how it is cut to length,
 * and that the real one does not change between two calls.
 */
#include "context/machine_id.h"

#include <gtest/gtest.h>

#include "base/string_util.h"
#include "platform/platform.h"

namespace kvx::context {
namespace {

// The flag decides whether the second number is added, not its value: a 0 is still written when
// the flag is true.
TEST(MachineIdTest, JoinsNameAndDecimalChecksums) {
  EXPECT_EQ(ComposePcId("host", 123, true, 4294967295u), "host1234294967295");
  EXPECT_EQ(ComposePcId("host", 123, true, 0), "host1230");
  EXPECT_EQ(ComposePcId("host", 123, false, 456), "host123");
  EXPECT_EQ(ComposePcId("", 0, false, 0), "0");
}

TEST(MachineIdTest, IsCutTo259BytesOnACharacterBoundary) {
  EXPECT_EQ(ComposePcId(std::string(300, 'a'), 1, true, 2), std::string(259, 'a'));
  // 258 bytes, then a two-byte character that would end at byte 260.
  std::string name = std::string(258, 'a') + "\xC3\xA9";
  EXPECT_EQ(ComposePcId(name, 1, false, 0), std::string(258, 'a'));
}

// Comparing 200 bytes of the name leaves room for the length limit.
TEST(MachineIdTest, IsStableAndStartsWithTheComputerName) {
  std::string id = PcId();
  EXPECT_EQ(id, PcId());
  EXPECT_LE(id.size(), kMaxPcIdBytes);
  EXPECT_TRUE(base::StartsWith(id, platform::ComputerName().substr(0, 200))) << id;
  EXPECT_GT(id.size(), platform::ComputerName().size());
}

}  // namespace
}  // namespace kvx::context
