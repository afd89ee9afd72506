#include "patch/window_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kvx::patch {
namespace {

std::vector<uint8_t> Noise(std::mt19937* random, size_t size, unsigned alphabet) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((*random)() % alphabet);
  return bytes;
}

// A window the old data has must never be filtered out: the scan would
// lose that match without a trace but a larger patch.
TEST(WindowFilterTest, EveryWindowOfTheOldDataMayOccur) {
  std::mt19937 random(7);
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"random bytes", Noise(&random, 300000, 256)},
      {"two letters", Noise(&random, 100000, 2)},
      {"one window", Noise(&random, WindowFilter::kWindow, 256)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFilter filter;
    filter.Build(c.data);
    ASSERT_FALSE(filter.empty());
    for (size_t at = 0; at + WindowFilter::kWindow <= c.data.size(); ++at) {
      ASSERT_TRUE(filter.MayOccur(c.data.data() + at)) << "window at " << at;
    }
  }
}

TEST(WindowFilterTest, MostAbsentWindowsAreFilteredOut) {
  std::mt19937 random(8);
  const std::vector<uint8_t> old = Noise(&random, 1 << 20, 256);
  const std::vector<uint8_t> other = Noise(&random, 1 << 16, 256);
  WindowFilter filter;
  filter.Build(old);
  size_t passed = 0, windows = 0;
  for (size_t at = 0; at + WindowFilter::kWindow <= other.size(); ++at, ++windows) {
    if (filter.MayOccur(other.data() + at)) ++passed;
  }
  // One byte per window and two bits: about 5 % false positives.
  EXPECT_LT(static_cast<double>(passed) / static_cast<double>(windows), 0.08);
}

TEST(WindowFilterTest, DataShorterThanAWindowLeavesTheFilterOpen) {
  const std::vector<uint8_t> old = {1, 2, 3};
  WindowFilter filter;
  filter.Build(old);
  EXPECT_TRUE(filter.empty());
  const uint8_t window[WindowFilter::kWindow] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(filter.MayOccur(window));
}

}  // namespace
}  // namespace kvx::patch
