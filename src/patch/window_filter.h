// A Bloom filter of the old data's 8-byte windows. The bsdiff scan asks the
// suffix index for the longest match at most positions of the new data, and
// where the new data is new (most positions of a rebuilt program) the answer
// is a few bytes that no triple will use. The filter proves most of those
// searches useless for the price of one cache miss: when a position's first
// eight bytes occur nowhere in the old data, no match there is longer than
// seven bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kvx::patch {

class WindowFilter {
 public:
  static constexpr size_t kWindow = 8;

  // Records every window of `oldData`, one byte of filter per byte of data
  // (about 5 % false positives). When memory runs out the filter stays
  // empty and MayOccur is always true.
  void Build(std::span<const uint8_t> oldData);
  void Release();

  bool empty() const { return words_.empty(); }

  // False only when the kWindow bytes at `window` occur nowhere in the old
  // data; true when they may.
  bool MayOccur(const uint8_t* window) const {
    if (words_.empty()) return true;
    const uint64_t hash = Hash(window);
    const uint64_t bits = BitsOf(hash);
    return (words_[WordOf(hash)] & bits) == bits;
  }
  void Prefetch(const uint8_t* window) const {
    if (!words_.empty()) __builtin_prefetch(&words_[WordOf(Hash(window))], 0, 1);
  }

 private:
  static uint64_t Hash(const uint8_t* window);
  // Two bits in one word: one cache miss per question.
  static uint64_t BitsOf(uint64_t hash) {
    return (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63));
  }
  // The high half of hash * size: a word index without a division.
  size_t WordOf(uint64_t hash) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<size_t>((static_cast<Wide>(hash) * words_.size()) >> 64);
  }

  std::vector<uint64_t> words_;
};

}  // namespace kvx::patch
