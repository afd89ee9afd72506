// How a file is cut into byte ranges that are fetched independently.
//
// Offsets and sizes are 64-bit throughout, so files of 2 GiB and more are
// handled; the ranges themselves never exceed kSegmentBytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx::download {

// Largest range fetched by one transfer (32 MiB).
inline constexpr int64_t kSegmentBytes = 33554432;

// One outstanding range of a file: `begin` is the next offset to write,
// `end` the last offset of the range (inclusive). Complete when begin > end.
struct SegmentRecord {
  int index = 0;
  int64_t begin = 0;
  int64_t end = -1;

  bool Complete() const { return begin > end; }
  int64_t Remaining() const { return Complete() ? 0 : end - begin + 1; }
  bool operator==(const SegmentRecord&) const = default;
};

// Largest file the engine plans ranges for (2^53 bytes, where JSON numbers
// stop being exact). Sizes come from the network; a larger one is refused
// instead of overflowing the range arithmetic.
inline constexpr int64_t kLargestFileBytes = int64_t{1} << 53;

// Number of ranges a file of `size` bytes is cut into (0 for size <= 0 and
// for size > kLargestFileBytes).
int SegmentCount(int64_t size);
// First and last offset of range `index` of a file of `size` bytes.
int64_t SegmentFirstByte(int index);
int64_t SegmentLastByte(int index, int64_t size);
// The fresh ranges of a file: 0..size-1 in pieces of kSegmentBytes, the
// last one shorter when size is not a multiple of it; none when SegmentCount
// is 0.
std::vector<SegmentRecord> SplitIntoSegments(int64_t size);

}  // namespace kvx::download
