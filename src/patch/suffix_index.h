// Longest-match lookup in the old file through its suffix array (built with
// libdivsufsort), the search at the heart of the bsdiff algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "patch/window_filter.h"

namespace kvx::patch {

struct SuffixMatch {
  int64_t position = 0;  // start in the old data
  int64_t length = 0;
};

class SuffixIndex {
 public:
  // Sorts the suffixes of `old_data` (< 2 GiB) and, for old data of
  // kFilteredSize or more, fills the window filter on a second thread while
  // the sort runs (the sort is single-threaded). False when memory runs out
  // or the sorter fails. `old_data` must outlive the index.
  static constexpr size_t kFilteredSize = size_t{1} << 20;
  bool Build(std::span<const uint8_t> oldData);
  void Release();

  // The longest prefix of `needle` found in the old data, and where. A
  // binary search over the sorted suffixes, started in the bucket of the
  // needle's first bytes; bytes already known to match both bounds
  // are not compared again.
  SuffixMatch LongestMatch(const uint8_t* needle, size_t needleSize) const;

  // LongestMatch for the `count` (at most kMaxBatch) needles that start at
  // first[0], first[1], ...: the needle at first[i] is first_size - i bytes
  // long (count <= first_size). The searches take turns, each asking the
  // memory for the suffix or the old bytes it needs next and using them
  // only on its next turn, so that their cache misses overlap instead of
  // following one another. The same results as LongestMatch.
  static constexpr size_t kMaxBatch = 16;
  void LongestMatches(const uint8_t* first, size_t firstSize, size_t count, SuffixMatch* out) const;
  // The same for the needles at base + offsets[i], each running to the end
  // of base's `baseSize` bytes (offsets[i] < baseSize).
  void LongestMatches(const uint8_t* base, size_t baseSize, const uint32_t* offsets, size_t count,
                      SuffixMatch* out) const;

  // Empty (always "may occur") for small old data.
  const WindowFilter& filter() const { return filter_; }

 private:
  size_t CommonPrefix(int32_t suffix, const uint8_t* needle, size_t needleSize, size_t known) const;
  SuffixMatch Search(size_t low, size_t high, const uint8_t* needle, size_t needleSize) const;
  void BuildBuckets();
  uint32_t BucketKey(const uint8_t* bytes, size_t available) const;

  std::span<const uint8_t> old_;
  std::vector<int32_t> suffixes_;
  // buckets_[k] .. buckets_[k + 1]: the suffixes whose first key_bytes_
  // bytes (zero-padded) form k. Most searches then touch a handful of
  // entries instead of ~30 scattered ones.
  std::vector<uint32_t> buckets_;
  size_t key_bytes_ = 2;
  WindowFilter filter_;
};

// Number of equal leading bytes of a and b, at most `limit`.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit);

}  // namespace kvx::patch
