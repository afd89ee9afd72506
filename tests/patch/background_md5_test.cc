#include "patch/background_md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvx::patch {
namespace {

// Block `index` of a stream: distinct content per block, so a block digested
// twice, skipped or read after it was overwritten changes the digest.
std::string BlockContent(size_t index, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + index * 131) & 0xff);
  return bytes;
}

// Produces `sizes.size()` blocks the way the applier does: through a ring of
// `ring` buffers, each overwritten as soon as Settle allows it.
std::string DigestThroughRing(const std::vector<size_t>& sizes, size_t ring, std::string* all) {
  size_t largest = 1;
  for (size_t size : sizes) largest = std::max(largest, size);
  std::vector<std::vector<uint8_t>> buffers(ring, std::vector<uint8_t>(largest));
  all->clear();
  BackgroundMd5 digest;
  size_t slot = 0;
  for (size_t index = 0; index < sizes.size(); ++index) {
    std::vector<uint8_t>& buffer = buffers[slot];
    const std::string content = BlockContent(index, sizes[index]);
    std::memcpy(buffer.data(), content.data(), content.size());
    all->append(content);
    digest.Add(buffer.data(), content.size());
    if (content.empty()) continue;  // not handed over: the slot stays free
    slot = (slot + 1) % ring;
    digest.Settle(ring - 1);
  }
  std::string result = digest.Finish();
  // Scribble over every buffer: a digest still reading them would show it
  // under the sanitizers, and the result must already be final.
  for (auto& buffer : buffers) std::memset(buffer.data(), 0xee, buffer.size());
  return result;
}

TEST(BackgroundMd5Test, DigestEqualsTheDigestOfTheWholeStream) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    size_t ring;
  } cases[] = {
      {"nothing", {}, 2},
      {"one block (no thread)", {1000}, 1},
      {"empty blocks only", {0, 0}, 2},
      {"two blocks", {64, 65}, 2},
      {"many blocks, ring of two", std::vector<size_t>(200, 4096), 2},
      {"many blocks of odd sizes, ring of four", {1, 63, 64, 65, 0, 100000, 3, 777, 1 << 20}, 4},
      {"ring of one: every block settled before the next", std::vector<size_t>(50, 1000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string all;
    const std::string digest = DigestThroughRing(c.sizes, c.ring, &all);
    EXPECT_EQ(digest, Md5OfBytes(all.data(), all.size()));
  }
}

TEST(BackgroundMd5Test, SettleToZeroDigestsABlockKeptBack) {
  // A single block is kept back rather than starting a thread; once settled
  // to zero it must be digested, since its buffer may then change.
  std::string block = "first block";
  BackgroundMd5 digest;
  digest.Add(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  digest.Settle(0);
  block.assign(block.size(), 'x');
  EXPECT_EQ(digest.Finish(), Md5OfBytes("first block", 11));
}

}  // namespace
}  // namespace kvx::patch
