#include "patch/suffix_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kvx::patch {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Old data with few distinct bytes and long repeats (deep buckets, long
// common prefixes), and new data that shares pieces of it.
struct IndexCase {
  std::string name;
  std::vector<uint8_t> oldData;
  std::vector<uint8_t> newData;
};

std::vector<IndexCase> Cases() {
  std::mt19937 random(99);
  auto noise = [&](size_t size, int alphabet) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % alphabet);
    return bytes;
  };
  std::vector<IndexCase> cases;
  cases.push_back({"tiny", Bytes("abracadabra"), Bytes("cadabra abra zzz a")});
  cases.push_back({"two letters", noise(5000, 2), noise(3000, 2)});
  std::vector<uint8_t> repeats(20000, 0);
  for (size_t i = 0; i < repeats.size(); i += 97) repeats[i] = 1;
  std::vector<uint8_t> shifted(repeats.begin() + 5, repeats.end());
  shifted.insert(shifted.begin() + 1000, 50, 7);
  cases.push_back({"long repeats", repeats, shifted});
  // Over 16 MiB: the three-byte bucket table.
  std::vector<uint8_t> large = noise((size_t{17} << 20), 256);
  std::vector<uint8_t> largeNew(large.begin() + 12345, large.begin() + 12345 + 40000);
  for (size_t i = 0; i < largeNew.size(); i += 31) largeNew[i] ^= 0x55;
  cases.push_back({"three-byte buckets", large, largeNew});
  return cases;
}

// The batched search must give exactly what the single search gives, for
// every position and every batch length: the patch writer's output may
// not depend on how its searches were grouped.
TEST(SuffixIndexTest, BatchedSearchesFindWhatSingleSearchesFind) {
  for (const IndexCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    SuffixIndex index;
    ASSERT_TRUE(index.Build(c.oldData));
    const size_t size = c.newData.size();
    const size_t step = size > 5000 ? 7 : 1;
    for (size_t batch : {size_t{1}, size_t{3}, SuffixIndex::kMaxBatch}) {
      for (size_t at = 0; at < size; at += step) {
        const size_t count = std::min(batch, size - at);
        SuffixMatch found[SuffixIndex::kMaxBatch];
        index.LongestMatches(c.newData.data() + at, size - at, count, found);
        for (size_t i = 0; i < count; ++i) {
          const SuffixMatch single = index.LongestMatch(c.newData.data() + at + i, size - at - i);
          ASSERT_EQ(found[i].length, single.length) << "at " << at + i << ", batch " << batch;
          ASSERT_EQ(found[i].position, single.position) << "at " << at + i << ", batch " << batch;
        }
      }
    }
  }
}

TEST(SuffixIndexTest, EmptyOldDataMatchesNothing) {
  SuffixIndex index;
  ASSERT_TRUE(index.Build({}));
  const std::vector<uint8_t> needle = Bytes("abc");
  SuffixMatch found[3];
  index.LongestMatches(needle.data(), needle.size(), 3, found);
  for (const SuffixMatch& match : found) EXPECT_EQ(match.length, 0);
}

}  // namespace
}  // namespace kvx::patch
