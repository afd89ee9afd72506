/*
 * Builds old and new byte strings, has the patch writer turn each pair into a container, and
 * rebuilds the new bytes with both the streaming and the in-memory applier on real files in a
 * temporary folder. Two tests also take a finished container apart with the reader, to check the
 * shape of the triples, the number encoding and the block sums. The remaining tests cover progress
 * reports and refused inputs. Generated data comes from seeded generators passed by pointer, so
 * the order and size of the draws decide what later data in the same test looks like.
 */
#include "patch/patch_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "patch/md5.h"
#include "patch/patch_apply.h"
#include "patch/patch_container.h"
#include "patch/patch_format.h"
#include "patch/patch_reader.h"
#include "platform/file/file.h"
#include "support/compiled_program.h"
#include "support/temp_dir.h"

namespace kvx::patch {
namespace {

// Spends one draw per byte, so changing a size here also changes everything made later from the
// same generator.
std::string RandomBytes(std::mt19937* random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((*random)() & 0xff);
  return bytes;
}

// Text-like content: words from a small vocabulary, so that matches exist
// at many offsets as in real files.
std::string Words(std::mt19937* random, size_t size) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon ",
                                       "zeta\t", "eta ",  "theta ",  "iota\n", "kappa "};
  std::string text;
  while (text.size() < size) text += kWords[(*random)() % 10];
  // The last word can overshoot: with one byte still to fill, "epsilon " adds eight, and the cut
  // drops seven. Size limits computed from this length rely on it being exact.
  text.resize(size);
  return text;
}

// Changes, inserts and deletes short runs at random places.
std::string ScatterEdits(std::mt19937* random, std::string data, int edits) {
  // Deletions can use up the data before all edits are done; without the emptiness check the
  // modulo below would divide by zero.
  for (int i = 0; i < edits && !data.empty(); ++i) {
    const size_t at = (*random)() % data.size();
    const size_t length = 1 + (*random)() % 16;
    switch ((*random)() % 3) {
      case 0:
        // A run near the end is clipped: with 10 bytes, position 8 and length 5, only bytes 8 and
        // 9 change. XOR with a nonzero value guarantees that each touched byte really differs.
        for (size_t k = at; k < std::min(data.size(), at + length); ++k) data[k] ^= 0x5a;
        break;
      case 1:
        data.insert(at, RandomBytes(random, length));
        break;
      default:
        // `erase` clips the count at the end of the string by itself, so no `min` is needed here.
        data.erase(at, length);
        break;
    }
  }
  return data;
}

struct Pair {
  std::string name;
  std::string oldBytes;
  std::string newBytes;
  // 32 MiB is larger than any file made in these tests; cases that should span several segments
  // must lower it.
  size_t segmentSize = size_t{32} << 20;
  // When set, the patch must be smaller than this share of the new file.
  double maxPatchShare = 0;
};

std::vector<Pair> Pairs() {
  // One generator feeds all cases in turn. A new case that draws from it alters the data of those
  // after it, and so how close they come to their size limits; adding at the end avoids that.
  std::mt19937 random(20240601);
  const std::string base = Words(&random, 300000);
  const std::string binary = RandomBytes(&random, 200000);
  std::vector<Pair> pairs;
  pairs.push_back({"empty to empty", "", ""});
  pairs.push_back({"empty old", "", Words(&random, 10000)});
  pairs.push_back({"empty new", base, ""});
  pairs.push_back({"identical", base, base, size_t{32} << 20, 0.01});
  // The 5000 appended random bytes can't be compressed and must travel in the patch. The limit is
  // 5 % of 305000, or 15250 bytes, which leaves about 10000 for everything else.
  pairs.push_back({"appended", base, base + RandomBytes(&random, 5000), size_t{32} << 20, 0.05});
  pairs.push_back({"truncated", base, base.substr(0, 180000), size_t{32} << 20, 0.01});
  pairs.push_back(
      {"scattered edits in text", base, ScatterEdits(&random, base, 200), size_t{32} << 20, 0.05});
  pairs.push_back({"scattered edits in random data", binary, ScatterEdits(&random, binary, 200),
                   size_t{32} << 20, 0.05});
  pairs.push_back(
      {"unrelated random data", RandomBytes(&random, 50000), RandomBytes(&random, 60000)});
  // Random bytes don't compress, so a patch under 4000 bytes is possible only if both 100000-byte
  // halves are found in the old file, which takes a backward jump in the old position.
  pairs.push_back({"halves swapped", binary, binary.substr(100000) + binary.substr(0, 100000),
                   size_t{32} << 20, 0.02});
  pairs.push_back({"single byte files", "a", "b"});
  // Many small segments, matched independently and joined: the old
  // position must carry over correctly from one segment to the next.
  pairs.push_back({"scattered edits across segments", binary, ScatterEdits(&random, binary, 100),
                   size_t{16} << 10, 0.08});
  return pairs;
}

// A failed ASSERT returns from this function only, so a caller that loops over pairs goes on to
// the next one.
void ExpectBothAppliersRebuildTheNewFile(const Pair& pair) {
  std::vector<uint8_t> container;
  std::string error;
  PatchWriterOptions options;
  options.segmentSize = pair.segmentSize;
  ASSERT_TRUE(
      WritePatch({reinterpret_cast<const uint8_t*>(pair.oldBytes.data()), pair.oldBytes.size()},
                 {reinterpret_cast<const uint8_t*>(pair.newBytes.data()), pair.newBytes.size()},
                 &container, &error, options))
      << error;
  // The comparison is strict and relative to the new size, so a pair with an empty new file must
  // keep a share of 0: no container is smaller than 0 bytes.
  if (pair.maxPatchShare > 0) {
    EXPECT_LT(static_cast<double>(container.size()), pair.maxPatchShare * pair.newBytes.size());
  }

  test::TempDir dir;
  dir.Write("old", pair.oldBytes);
  dir.Write("patch", std::string(container.begin(), container.end()));
  int detail = 0;
  ASSERT_EQ(ApplyPatchStreaming(dir.Join("old"), dir.Join("new"), dir.Join("patch"), &detail), 0)
      << StreamingResultText(-12, detail);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, which can be over a
  // megabyte, into the log.
  EXPECT_TRUE(dir.Read("new") == pair.newBytes) << "streaming result differs";
  // Writes to its own name, so output left by the streaming applier can't pass for this one's.
  ASSERT_EQ(ApplyPatchInMemory(dir.Join("old"), dir.Join("new2"), dir.Join("patch")), 0);
  EXPECT_TRUE(dir.Read("new2") == pair.newBytes) << "in-memory result differs";
}

class WriterRoundTrip : public ::testing::TestWithParam<Pair> {};

TEST_P(WriterRoundTrip, BothAppliersRebuildTheNewFile) {
  ExpectBothAppliersRebuildTheNewFile(GetParam());
}

// Test names may hold only letters, digits and underscores, so "empty old" becomes "empty_old".
// They must also be unique: two pairs whose names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Pairs, WriterRoundTrip, ::testing::ValuesIn(Pairs()),
                         [](const ::testing::TestParamInfo<Pair>& param_info) {
                           std::string name;
                           for (char c : param_info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Old data large enough for the window filter: new runs that the old data
// lacks (answered without a search) between old runs that moved and were
// edited (found through it). Made here rather than among the pairs, which
// are made when the tests register, in every process the death tests
// start too.
TEST(PatchWriterTest, LargeOldFilesRoundTrip) {
  std::mt19937 random(20261214);
  const std::string large = RandomBytes(&random, (size_t{3} << 19));
  std::string rebuilt;
  // Sixteen rounds: each adds 2000 fresh bytes and an edited copy of 64 KiB, then skips 32 KiB of
  // the old data. The fresh bytes alone cost about 32000 bytes of patch, against a limit near
  // 54000 (5 % of roughly 1080000).
  for (size_t at = 0; at < large.size(); at += 96 << 10) {
    rebuilt += RandomBytes(&random, 2000) + ScatterEdits(&random, large.substr(at, 64 << 10), 20);
  }
  const Pair pairs[] = {
      {"new runs", large, rebuilt, size_t{32} << 20, 0.05},
      {"edited", large, ScatterEdits(&random, large, 2000), size_t{256} << 10, 0.04},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    ExpectBothAppliersRebuildTheNewFile(pair);
  }
}

// A program and its rebuild with changed functions: the patch is of the
// shape that real releases have (short triples, most with extra bytes, old
// positions that jump back and forth), and both appliers rebuild the new
// program from it byte for byte.
TEST(PatchWriterTest, CompiledProgramAndItsRebuild) {
  test::TempDir dir;
  std::string oldPath, newPath, error;
  if (!test::CompileProgram(dir.path(), "old", false, &oldPath, &error) ||
      !test::CompileProgram(dir.path(), "new", true, &newPath, &error)) {
    GTEST_SKIP() << "no C compiler: " << error;
  }
  const std::string patchPath = dir.Join("patch");
  ASSERT_TRUE(WritePatchFile(oldPath, newPath, patchPath, &error)) << error;

  // Owns the inflated patch. The header is parsed from it and the reader is given a pointer into
  // it, so it has to stay alive and unchanged while triples are read.
  PatchBuffer patch;
  {
    std::FILE* file = std::fopen(patchPath.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ReadPatchContainer(file, &patch), container::kOk);
    std::fclose(file);
  }
  PatchHeader header;
  ASSERT_EQ(ParsePatchHeader(patch.data(), patch.size, &header), HeaderStatus::kOk);
  PatchReader reader(patch.data(), patch.size, header);
  int triples = 0, withExtra = 0, backwards = 0;
  // Stops once the diff and extra counts add up to the new size; running out of triples before
  // that fails the assertion.
  for (int64_t produced = 0; produced < header.newSize; ++triples) {
    ControlTriple triple;
    ASSERT_TRUE(reader.NextTriple(&triple));
    produced += triple.diffCount + triple.extraCount;
    if (triple.extraCount > 0) ++withExtra;
    if (triple.oldSeek < 0) ++backwards;
  }
  EXPECT_GE(triples, 50);
  // Doubling avoids integer division: of 51 triples, 26 with extra bytes pass and 25 don't.
  EXPECT_GT(withExtra * 2, triples) << "most triples carry extra bytes";
  EXPECT_GE(backwards, 10);

  const std::string expected = dir.Read("new");
  int detail = 0;
  std::string md5;
  ASSERT_EQ(ApplyPatchStreaming(oldPath, dir.Join("streamed"), patchPath, &detail, &md5), 0)
      << StreamingResultText(-12, detail);
  EXPECT_TRUE(dir.Read("streamed") == expected);
  // The applier reports the digest of what it streamed out; hashing the expected file separately
  // checks it against an independent value.
  EXPECT_EQ(md5, Md5OfBytes(expected.data(), expected.size()));
  ASSERT_EQ(ApplyPatchInMemory(oldPath, dir.Join("in_memory"), patchPath), 0);
  EXPECT_TRUE(dir.Read("in_memory") == expected);
}

TEST(PatchWriterTest, HeaderAndNumbersFollowTheFormat) {
  std::mt19937 random(7);
  const std::string oldBytes = Words(&random, 50000);
  const std::string newBytes = ScatterEdits(&random, oldBytes, 50);
  std::vector<uint8_t> container;
  std::string error;
  ASSERT_TRUE(WritePatch({reinterpret_cast<const uint8_t*>(oldBytes.data()), oldBytes.size()},
                         {reinterpret_cast<const uint8_t*>(newBytes.data()), newBytes.size()},
                         &container, &error));
  test::TempDir dir;
  dir.Write("patch", std::string(container.begin(), container.end()));
  std::FILE* file = std::fopen(dir.Join("patch").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  PatchBuffer patch;
  ASSERT_EQ(ReadPatchContainer(file, &patch), container::kOk);
  std::fclose(file);
  // Little-endian: bytes 10 27 00 00 (hex) give 10000. Only the top byte needs the cast, since a
  // value of 0x80 or more shifted by 24 doesn't fit a signed int.
  const uint32_t lu = container[0] | (container[1] << 8) | (container[2] << 16) |
                      (static_cast<uint32_t>(container[3]) << 24);
  const uint32_t lz = container[4] | (container[5] << 8) | (container[6] << 16) |
                      (static_cast<uint32_t>(container[7]) << 24);
  EXPECT_EQ(lu, patch.size) << "Lu is the exact inflated length";
  EXPECT_EQ(lz, container.size() - 8);

  PatchHeader header;
  ASSERT_EQ(ParsePatchHeader(patch.data(), patch.size, &header), HeaderStatus::kOk);
  EXPECT_EQ(header.newSize, static_cast<int64_t>(newBytes.size()));
  // Every number has a zero in bytes 4 to 6 and a magnitude below 2^31.
  for (size_t at = 8; at < kPatchHeaderSize + static_cast<size_t>(header.controlLength); at += 8) {
    const uint8_t* number = patch.data() + at;
    // The mask leaves out the top bit of byte 7, which is the sign: -5 is stored as 05 in byte 0
    // and 80 in byte 7, and passes.
    EXPECT_EQ(number[4] | number[5] | number[6] | (number[7] & 0x7f), 0) << "number at " << at;
    EXPECT_EQ(number[3] & 0x80, 0) << "number at " << at;
  }
  // The blocks add up: the extra block is the rest of the patch and the
  // triples use the diff and extra blocks exactly.
  PatchReader reader(patch.data(), patch.size, header);
  int64_t diffUsed = 0, extraUsed = 0;
  for (int64_t produced = 0; produced < header.newSize;) {
    ControlTriple triple;
    ASSERT_TRUE(reader.NextTriple(&triple));
    diffUsed += triple.diffCount;
    extraUsed += triple.extraCount;
    produced += triple.diffCount + triple.extraCount;
  }
  EXPECT_EQ(diffUsed, header.diffLength);
  // The header doesn't store the extra length, so it is what remains: a 200-byte patch with 48
  // control and 100 diff bytes has 200 - 32 - 48 - 100 = 20.
  EXPECT_EQ(static_cast<size_t>(extraUsed),
            patch.size - kPatchHeaderSize - header.controlLength - header.diffLength);
}

TEST(PatchWriterTest, ReportsStagesInOrder) {
  std::mt19937 random(3);
  const std::string oldBytes = Words(&random, 20000);
  const std::string newBytes = ScatterEdits(&random, oldBytes, 10);
  std::vector<std::pair<PatchStage, int>> seen;
  PatchWriterOptions options;
  options.progress = [&](PatchStage stage, int percent) { seen.emplace_back(stage, percent); };
  std::vector<uint8_t> container;
  std::string error;
  ASSERT_TRUE(WritePatch({reinterpret_cast<const uint8_t*>(oldBytes.data()), oldBytes.size()},
                         {reinterpret_cast<const uint8_t*>(newBytes.data()), newBytes.size()},
                         &container, &error, options));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().first, PatchStage::kSorting);
  EXPECT_EQ(seen.back(), std::make_pair(PatchStage::kCompressing, 100));
  // Matching at 100 % is accepted at any point in the list; only the first stage and the last
  // report are pinned to a place.
  bool matchedAll = false;
  for (const auto& [stage, percent] : seen) {
    matchedAll |= stage == PatchStage::kMatching && percent == 100;
  }
  EXPECT_TRUE(matchedAll);
}

TEST(PatchWriterTest, RefusesFilesOf2GiB) {
  test::TempDir dir;
  dir.Write("small", "abc");
  dir.Write("huge", "");
  // The size is exactly the limit, so this also checks that the limit itself is refused, not just
  // sizes above it.
  ASSERT_TRUE(platform::TruncateFile(dir.Join("huge"), kMaxPatchInputSize));  // sparse
  std::string error;
  EXPECT_FALSE(WritePatchFile(dir.Join("small"), dir.Join("huge"), dir.Join("patch"), &error));
  EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
  EXPECT_FALSE(dir.Exists("patch"));
  // Without this, the message from the first call could satisfy the search after the second. The
  // two calls put the oversized file on the new side and then on the old side.
  error.clear();
  EXPECT_FALSE(WritePatchFile(dir.Join("huge"), dir.Join("small"), dir.Join("patch"), &error));
  EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
}

TEST(PatchWriterTest, MissingInputIsAnError) {
  test::TempDir dir;
  dir.Write("small", "abc");
  std::string error;
  EXPECT_FALSE(WritePatchFile(dir.Join("absent"), dir.Join("small"), dir.Join("patch"), &error));
  // The message has to contain the missing file's name, so that a user can tell which of the
  // inputs failed.
  EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvx::patch
