#include "patch/suffix_index.h"

#include <divsufsort.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace kvx::patch {

static_assert(sizeof(saidx_t) == sizeof(int32_t), "the 32-bit libdivsufsort is expected");

size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= limit; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

bool SuffixIndex::Build(std::span<const uint8_t> oldData) {
  Release();
  old_ = oldData;
  if (oldData.empty()) return true;
  try {
    suffixes_.resize(oldData.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A filter that finds no memory stays empty: the scan then searches every
  // position, only slower.
  std::thread filterThread;
  if (oldData.size() >= kFilteredSize) {
    try {
      filterThread = std::thread([this, oldData] { filter_.Build(oldData); });
    } catch (const std::system_error&) {
      filter_.Build(oldData);
    }
  }
  const bool sorted =
      divsufsort(oldData.data(), suffixes_.data(), static_cast<saidx_t>(oldData.size())) == 0;
  if (filterThread.joinable()) filterThread.join();
  if (!sorted) return false;
  try {
    BuildBuckets();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// Three-byte buckets (a 64 MiB table) pay off on large files; small files
// get a two-byte table that costs nothing to build.
constexpr size_t kLargeOldFile = size_t{16} << 20;

}  // namespace

uint32_t SuffixIndex::BucketKey(const uint8_t* bytes, size_t available) const {
  uint32_t key = 0;
  for (size_t i = 0; i < key_bytes_; ++i) key = (key << 8) | (i < available ? bytes[i] : 0u);
  return key;
}

// Counting sort order: a suffix shorter than the key is keyed with zero
// padding, and sorts before every longer suffix of that key, so each bucket
// is one contiguous range of the suffix array.
void SuffixIndex::BuildBuckets() {
  const size_t size = old_.size();
  key_bytes_ = size >= kLargeOldFile ? 3 : 2;
  const size_t bucketCount = size_t{1} << (8 * key_bytes_);
  buckets_.assign(bucketCount + 1, 0);
  for (size_t i = 0; i < size; ++i) ++buckets_[BucketKey(old_.data() + i, size - i) + 1];
  for (size_t k = 1; k <= bucketCount; ++k) buckets_[k] += buckets_[k - 1];
}

void SuffixIndex::Release() {
  std::vector<int32_t>().swap(suffixes_);
  std::vector<uint32_t>().swap(buckets_);
  filter_.Release();
  old_ = {};
}

size_t SuffixIndex::CommonPrefix(int32_t suffix, const uint8_t* needle, size_t needleSize,
                                 size_t known) const {
  const size_t limit = std::min(old_.size() - static_cast<size_t>(suffix), needleSize);
  return known + MatchLength(old_.data() + suffix + known, needle + known, limit - known);
}

SuffixMatch SuffixIndex::LongestMatch(const uint8_t* needle, size_t needleSize) const {
  if (suffixes_.empty()) return {};
  if (needleSize >= key_bytes_) {
    const uint32_t key = BucketKey(needle, needleSize);
    const size_t begin = buckets_[key];
    const size_t end = buckets_[key + 1];
    // Every suffix that shares the key's bytes with the needle is in the
    // bucket, so the best match is found there whenever it is non-empty.
    if (begin < end) return Search(begin, end - 1, needle, needleSize);
  }
  return Search(0, suffixes_.size() - 1, needle, needleSize);
}

SuffixMatch SuffixIndex::Search(size_t low, size_t high, const uint8_t* needle,
                                size_t needleSize) const {
  size_t lowCommon = CommonPrefix(suffixes_[low], needle, needleSize, 0);
  size_t highCommon =
      low == high ? lowCommon : CommonPrefix(suffixes_[high], needle, needleSize, 0);
  // Every suffix sorted between the bounds shares at least the smaller of
  // their common prefixes with the needle.
  while (high - low >= 2) {
    const size_t middle = low + (high - low) / 2;
    const int32_t suffix = suffixes_[middle];
    const size_t common = CommonPrefix(suffix, needle, needleSize, std::min(lowCommon, highCommon));
    const size_t limit = std::min(old_.size() - static_cast<size_t>(suffix), needleSize);
    if (common < limit && old_[static_cast<size_t>(suffix) + common] < needle[common]) {
      low = middle;
      lowCommon = common;
    } else {
      high = middle;
      highCommon = common;
    }
  }
  if (lowCommon > highCommon) {
    return {suffixes_[low], static_cast<int64_t>(lowCommon)};
  }
  return {suffixes_[high], static_cast<int64_t>(highCommon)};
}

namespace {

// One search of LongestMatches, as a sequence of phases; each phase but
// the last of a step ends by prefetching what the next one reads.
struct Probe {
  enum Phase : uint8_t { kStart, kBucket, kBounds, kBoundText, kStep, kMiddle, kCompare, kDone };
  const uint8_t* needle;
  size_t size;
  uint32_t key;
  size_t low, high;
  size_t lowCommon, highCommon;
  size_t middle;
  int32_t suffix;
  Phase phase;
};

inline void Prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }

}  // namespace

void SuffixIndex::LongestMatches(const uint8_t* first, size_t firstSize, size_t count,
                                 SuffixMatch* out) const {
  uint32_t offsets[kMaxBatch];
  count = std::min(count, kMaxBatch);
  for (size_t i = 0; i < count; ++i) offsets[i] = static_cast<uint32_t>(i);
  LongestMatches(first, firstSize, offsets, count, out);
}

void SuffixIndex::LongestMatches(const uint8_t* base, size_t baseSize, const uint32_t* offsets,
                                 size_t count, SuffixMatch* out) const {
  count = std::min(count, kMaxBatch);
  if (suffixes_.empty()) {
    std::fill(out, out + count, SuffixMatch());
    return;
  }
  Probe probes[kMaxBatch];
  for (size_t i = 0; i < count; ++i) {
    probes[i] = Probe();
    probes[i].needle = base + offsets[i];
    probes[i].size = baseSize - offsets[i];
    probes[i].phase = Probe::kStart;
  }
  const uint8_t* old = old_.data();
  for (size_t active = count; active > 0;) {
    for (size_t i = 0; i < count; ++i) {
      Probe& p = probes[i];
      switch (p.phase) {
        case Probe::kStart:
          if (p.size >= key_bytes_) {
            p.key = BucketKey(p.needle, p.size);
            Prefetch(&buckets_[p.key]);
          }
          p.phase = Probe::kBucket;
          break;
        case Probe::kBucket: {
          // As LongestMatch: the needle's bucket when it has one, else all.
          size_t begin = 0, end = suffixes_.size();
          if (p.size >= key_bytes_ && buckets_[p.key] < buckets_[p.key + 1]) {
            begin = buckets_[p.key];
            end = buckets_[p.key + 1];
          }
          p.low = begin;
          p.high = end - 1;
          Prefetch(&suffixes_[p.low]);
          Prefetch(&suffixes_[p.high]);
          p.phase = Probe::kBounds;
          break;
        }
        case Probe::kBounds:
          Prefetch(old + suffixes_[p.low]);
          Prefetch(old + suffixes_[p.high]);
          p.phase = Probe::kBoundText;
          break;
        case Probe::kBoundText:
          p.lowCommon = CommonPrefix(suffixes_[p.low], p.needle, p.size, 0);
          p.highCommon =
              p.low == p.high ? p.lowCommon : CommonPrefix(suffixes_[p.high], p.needle, p.size, 0);
          p.phase = Probe::kStep;
          [[fallthrough]];
        case Probe::kStep:
          if (p.high - p.low < 2) {
            out[i] = p.lowCommon > p.highCommon
                         ? SuffixMatch{suffixes_[p.low], static_cast<int64_t>(p.lowCommon)}
                         : SuffixMatch{suffixes_[p.high], static_cast<int64_t>(p.highCommon)};
            p.phase = Probe::kDone;
            --active;
            break;
          }
          p.middle = p.low + (p.high - p.low) / 2;
          Prefetch(&suffixes_[p.middle]);
          p.phase = Probe::kMiddle;
          break;
        case Probe::kMiddle:
          p.suffix = suffixes_[p.middle];
          Prefetch(old + p.suffix + std::min(p.lowCommon, p.highCommon));
          p.phase = Probe::kCompare;
          break;
        case Probe::kCompare: {
          // One step of Search's binary search.
          const size_t common =
              CommonPrefix(p.suffix, p.needle, p.size, std::min(p.lowCommon, p.highCommon));
          const size_t limit = std::min(old_.size() - static_cast<size_t>(p.suffix), p.size);
          if (common < limit && old[static_cast<size_t>(p.suffix) + common] < p.needle[common]) {
            p.low = p.middle;
            p.lowCommon = common;
          } else {
            p.high = p.middle;
            p.highCommon = common;
          }
          p.phase = Probe::kStep;
          break;
        }
        case Probe::kDone:
          break;
      }
    }
  }
}

}  // namespace kvx::patch
