/*
 * Derives range borders from index and size alone, so fresh plans and resume file checks agree on
 * them.
 */
#include "download/segment_plan.h"

#include <algorithm>

namespace kvx::download {

int SegmentCount(int64_t size) {
  if (size <= 0 || size > kLargestFileBytes) return 0;
  // Rounds up: 40000000 bytes give 2 ranges, the second holding the last 6445568 bytes.
  return static_cast<int>((size + kSegmentBytes - 1) / kSegmentBytes);
}

int64_t SegmentFirstByte(int index) { return static_cast<int64_t>(index) * kSegmentBytes; }

int64_t SegmentLastByte(int index, int64_t size) {
  return std::min(SegmentFirstByte(index) + kSegmentBytes - 1, size - 1);
}

std::vector<SegmentRecord> SplitIntoSegments(int64_t size) {
  std::vector<SegmentRecord> segments;
  const int count = SegmentCount(size);
  segments.reserve(count);
  for (int i = 0; i < count; ++i) {
    segments.push_back({i, SegmentFirstByte(i), SegmentLastByte(i, size)});
  }
  return segments;
}

}  // namespace kvx::download
