#include "patch/chunked_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "patch/patch_container.h"
#include "support/temp_dir.h"

namespace kvx::patch {
namespace {

// The parts take turns among `levels`.
std::vector<ChunkedPart> PartsOf(const std::vector<std::string>& pieces,
                                 const std::vector<int>& levels) {
  std::vector<ChunkedPart> parts;
  for (const std::string& piece : pieces) {
    parts.push_back({piece.empty() ? nullptr : reinterpret_cast<const uint8_t*>(piece.data()),
                     piece.size(), levels[parts.size() % levels.size()]});
  }
  return parts;
}

// Inflates the container's stream with zlib's one-shot decompressor, which
// checks the whole stream and its Adler-32, independently of the readers.
bool ZlibInflates(const std::vector<uint8_t>& container, const std::string& expected) {
  std::string out(expected.size() + 1, '\0');
  uLongf outSize = out.size();
  const int rc =
      uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                 container.data() + kContainerHeaderSize, container.size() - kContainerHeaderSize);
  return rc == Z_OK && out.substr(0, outSize) == expected;
}

// Chunks end at every bit offset and in blocks of every kind: stored
// (random bytes), fixed and dynamic Huffman (text, zeros), at part edges
// and with empty parts between, and neighbours deflated at other levels.
TEST(ChunkedDeflateTest, JoinedChunksAreOneStreamThatEveryInflaterReads) {
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  while (text.size() < 150000)
    text += "the quick brown fox " + std::to_string(random() % 97) + "\n";
  const std::vector<std::string> pieces = {"BSDIFN40", "", std::string(120000, '\0'), noise, "",
                                           text,       "z"};
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  if (!HaveChunkedDeflate()) GTEST_SKIP() << "built without libdeflate: zlib on one core";

  for (size_t chunk : {size_t{1}, size_t{333}, size_t{4096}, size_t{65536}, size_t{1} << 20}) {
    if (chunk == 1 && whole.size() > 50000) continue;  // one block per byte: too slow
    SCOPED_TRACE(chunk);
    std::vector<uint8_t> container;
    std::string error;
    ASSERT_TRUE(
        EncodePatchContainerInChunks(PartsOf(pieces, {9, 1, 12, 6}), 3, chunk, &container, &error))
        << error;
    EXPECT_TRUE(ZlibInflates(container, whole));
    test::TempDir dir;
    dir.Write("patch", std::string(container.begin(), container.end()));
    std::FILE* file = std::fopen(dir.Join("patch").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    PatchBuffer patch;
    EXPECT_EQ(ReadPatchContainer(file, &patch), container::kOk);
    std::fclose(file);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(patch.data()), patch.size) == whole);
  }
}

TEST(ChunkedDeflateTest, SmallAndEmptyInputs) {
  for (const std::vector<std::string>& pieces :
       std::vector<std::vector<std::string>>{{}, {""}, {"", "a"}, {"ab", "", "c"}}) {
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    std::vector<uint8_t> container;
    std::string error;
    ASSERT_TRUE(EncodePatchContainerInChunks(PartsOf(pieces, {12}), 2, 1, &container, &error))
        << error;
    EXPECT_TRUE(ZlibInflates(container, whole)) << whole;
  }
}

}  // namespace
}  // namespace kvx::patch
