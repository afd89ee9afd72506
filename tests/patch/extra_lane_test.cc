#include "patch/extra_lane.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "patch/chunked_deflate.h"
#include "patch/patch_apply.h"
#include "patch/patch_file.h"
#include "patch/sparse_patch.h"
#include "patch_test_support.h"

namespace kvx::patch {
namespace {

using streaming::kOk;
using testing::Number;
using testing::RawPatch;
using testing::Triple;

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// The lane runs for any extra block here (it waits for 4 MiB otherwise), so
// that small patches show what large ones do.
class ExtraLaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_minimum_ = ExtraLane::MinimumLength();
    ExtraLane::SetMinimumLengthForTesting(1);
    // A small patch's reader would reach the extra block before the lane
    // has looked, and call it off.
    ExtraLane::SetReaderWaitsForTesting(true);
  }
  void TearDown() override {
    ExtraLane::SetMinimumLengthForTesting(saved_minimum_);
    ExtraLane::SetReaderWaitsForTesting(false);
  }

  // Both appliers on the patch file; the streaming applier's output, after
  // checking that it equals the in-memory applier's.
  std::string ApplyBoth() {
    int detail = 0;
    EXPECT_EQ(
        ApplyPatchStreaming(dir_.Join("old"), dir_.Join("streamed"), dir_.Join("patch"), &detail),
        kOk)
        << StreamingResultText(kOk, detail);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ApplyPatchInMemory(dir_.Join("old"), dir_.Join("in-memory"), dir_.Join("patch")), 0);
    ::testing::internal::GetCapturedStdout();
    const std::string streamed = dir_.Read("streamed");
    EXPECT_EQ(streamed, dir_.Read("in-memory"));
    return streamed;
  }

  // Whether the streaming applier's reader would take the extra block from
  // the lane for the patch file.
  bool LaneTakesExtraBlock() {
    int error = 0;
    StdioFile file = OpenPatchStream(dir_.Join("patch"), &error);
    SparsePatch patch;
    patch.Start(file.get(), dir_.Join("patch"));
    EXPECT_EQ(patch.Finish(), container::kOk);
    EXPECT_FALSE(patch.Refuted());
    return patch.UsedLane();
  }

  test::TempDir dir_;
  uint64_t saved_minimum_ = 0;
};

// A patch of compiled code: every triple adds a few bytes to old ones and
// brings new ones, which the applier needs side by side from the start.
struct DensePatch {
  std::string old;
  std::string raw;
};

DensePatch MakeDensePatch() {
  DensePatch patch;
  patch.old = RandomBytes(200000, 1);
  std::mt19937 random(2);
  std::string control, diff, extra;
  int64_t newSize = 0;
  int64_t oldPosition = 0;
  for (int i = 0; i < 400; ++i) {
    const int64_t add = 100 + static_cast<int64_t>(random() % 300);
    const int64_t fresh = 50 + static_cast<int64_t>(random() % 400);
    const int64_t seek = static_cast<int64_t>(random() % 2000) - 1000;
    if (oldPosition + add + seek < 0 || oldPosition + add + seek + 400 > 200000) continue;
    control += Triple(add, fresh, seek);
    for (int64_t j = 0; j < add; ++j) diff += static_cast<char>(random() % 3 == 0 ? random() : 0);
    extra += RandomBytes(static_cast<size_t>(fresh), random());
    oldPosition += add + seek;
    newSize += add + fresh;
  }
  patch.raw = RawPatch(control, diff, extra, newSize);
  return patch;
}

// The release tool's container: chunks that never span the header,
// control, diff and extra parts.
std::string ChunkedContainer(const std::string& raw, size_t chunkSize) {
  const size_t control = static_cast<size_t>(ReadPatchNumber(Bytes(raw) + 8));
  const size_t diff = static_cast<size_t>(ReadPatchNumber(Bytes(raw) + 16));
  const size_t extraAt = 32 + control + diff;
  const std::vector<ChunkedPart> parts = {{Bytes(raw), 32, 9},
                                          {Bytes(raw) + 32, control, 9},
                                          {Bytes(raw) + 32 + control, diff, 6},
                                          {Bytes(raw) + extraAt, raw.size() - extraAt, 9}};
  std::vector<uint8_t> container;
  std::string error;
  EXPECT_TRUE(EncodePatchContainerInChunks(parts, 2, chunkSize, &container, &error)) << error;
  return std::string(container.begin(), container.end());
}

TEST_F(ExtraLaneTest, ChunkedPatchesTakeTheExtraBlockFromTheLane) {
  if (!ExtraLane::Supported() || !HaveChunkedDeflate()) {
    GTEST_SKIP() << "the lane needs ISA-L, chunked patches libdeflate";
  }
  const DensePatch patch = MakeDensePatch();
  dir_.Write("old", patch.old);
  // One chunk per part, many small ones, and chunks of odd sizes.
  for (size_t chunk : {size_t{8} << 20, size_t{4096}, size_t{777}}) {
    SCOPED_TRACE(chunk);
    dir_.Write("patch", ChunkedContainer(patch.raw, chunk));
    EXPECT_TRUE(LaneTakesExtraBlock());
    EXPECT_EQ(ApplyBoth().size(), static_cast<size_t>(ReadPatchNumber(Bytes(patch.raw) + 24)));
  }
}

// Where the reader gets to the extra block first, it calls the lane off and
// reads the block itself; either way the result is the patch's.
TEST_F(ExtraLaneTest, AReaderThatGetsThereFirstCallsTheLaneOff) {
  if (!ExtraLane::Supported() || !HaveChunkedDeflate()) {
    GTEST_SKIP() << "the lane needs ISA-L, chunked patches libdeflate";
  }
  ExtraLane::SetReaderWaitsForTesting(false);
  const DensePatch patch = MakeDensePatch();
  dir_.Write("old", patch.old);
  dir_.Write("patch", ChunkedContainer(patch.raw, 4096));
  for (int round = 0; round < 20; ++round) ApplyBoth();

  ExtraLane lane;
  lane.Start(dir_.Join("nowhere"), 1000);
  const ExtraLane::Verdict claimed = lane.Claim();
  EXPECT_NE(claimed, ExtraLane::Verdict::kPending);
  EXPECT_EQ(lane.Wait(), claimed) << "a verdict given stands";
}

TEST_F(ExtraLaneTest, OneStreamWithoutChunksLeavesTheLaneOff) {
  const DensePatch patch = MakeDensePatch();
  dir_.Write("old", patch.old);
  dir_.Write("patch", testing::Container(patch.raw));
  EXPECT_FALSE(LaneTakesExtraBlock());
  ApplyBoth();
}

// The compressed bytes of a stream that is one stored block, which zlib's
// one-shot decompressor (and every applier) reads as `content`.
std::string StoredContainer(const std::string& content) {
  std::string stream = {'\x78', '\x01', '\x01'};  // zlib header; final stored block
  const auto length = static_cast<uint16_t>(content.size());
  stream += {static_cast<char>(length & 0xff), static_cast<char>(length >> 8),
             static_cast<char>(~length & 0xff), static_cast<char>((~length >> 8) & 0xff)};
  stream += content;
  const uLong adler =
      adler32(adler32(0, nullptr, 0), Bytes(content), static_cast<uInt>(content.size()));
  for (int shift = 24; shift >= 0; shift -= 8) stream += static_cast<char>(adler >> shift);
  return testing::LittleEndian32(static_cast<uint32_t>(content.size())) +
         testing::LittleEndian32(static_cast<uint32_t>(stream.size())) + stream;
}

// A raw deflate stream (final) of `content`.
std::string RawDeflate(const std::string& content) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(content.size() + 256, '\0');
  stream.next_in = const_cast<Bytef*>(Bytes(content));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A sound patch whose stream only looks chunked: its extra block, stored
// as it is, ends with a marker and a deflate stream that inflates to a
// block of the extra block's length. The lane takes that for the extra
// block; the reader finds other bytes, and the apply runs again without the
// lane, with the result the patch really gives.
TEST_F(ExtraLaneTest, AStreamThatOnlyLooksChunkedIsAppliedAsItIs) {
  if (!ExtraLane::Supported()) GTEST_SKIP() << "the lane needs ISA-L";
  const size_t extraLength = 5000;
  const std::string decoy = RawDeflate(std::string(extraLength, 'a'));
  const std::string marker("\x00\x00\xff\xff", 4);
  const std::string lead(extraLength - marker.size() - decoy.size(), 'x');
  const std::string extra = lead + marker + decoy;
  ASSERT_EQ(extra.size(), extraLength);
  const std::string control = Triple(0, static_cast<int64_t>(extraLength), 0);
  const std::string raw = RawPatch(control, "", extra, static_cast<int64_t>(extraLength));
  dir_.Write("old", "");
  dir_.Write("patch", StoredContainer(raw));

  int error = 0;
  StdioFile file = OpenPatchStream(dir_.Join("patch"), &error);
  SparsePatch reader;
  reader.Start(file.get(), dir_.Join("patch"));
  EXPECT_EQ(reader.Finish(), container::kInflateFailed);
  EXPECT_TRUE(reader.Refuted());

  EXPECT_EQ(ApplyBoth(), extra);
}

// Markers everywhere: the lane gives up after a bounded number of them,
// and the patch applies from the stream alone.
TEST_F(ExtraLaneTest, AStreamFullOfMarkersTurnsTheLaneOff) {
  std::string extra;
  while (extra.size() < 60000) extra += std::string("\x00\x00\xff\xff", 4);
  const std::string control = Triple(0, static_cast<int64_t>(extra.size()), 0);
  const std::string raw = RawPatch(control, "", extra, static_cast<int64_t>(extra.size()));
  dir_.Write("old", "");
  dir_.Write("patch", StoredContainer(raw));
  EXPECT_FALSE(LaneTakesExtraBlock());
  EXPECT_EQ(ApplyBoth(), extra);
}

}  // namespace
}  // namespace kvx::patch
