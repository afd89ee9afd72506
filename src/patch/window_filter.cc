#include "patch/window_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvx::patch {

uint64_t WindowFilter::Hash(const uint8_t* window) {
  uint64_t x;
  std::memcpy(&x, window, kWindow);
  // MurmurHash3's finalizer: every input bit reaches the high bits that
  // choose the word and the low bits that choose the two bits in it.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

void WindowFilter::Build(std::span<const uint8_t> oldData) {
  Release();
  if (oldData.size() < kWindow) return;
  try {
    words_.assign(std::max<size_t>(oldData.size() / 8, 1), 0);
  } catch (const std::bad_alloc&) {
    Release();
    return;
  }
  const uint8_t* data = oldData.data();
  const size_t windows = oldData.size() - kWindow + 1;
  // Hashes run ahead of the stores so that their cache misses overlap.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < windows; ++i) {
    if (i + kAhead < windows) __builtin_prefetch(&words_[WordOf(Hash(data + i + kAhead))], 1, 1);
    const uint64_t hash = Hash(data + i);
    words_[WordOf(hash)] |= BitsOf(hash);
  }
}

void WindowFilter::Release() { std::vector<uint64_t>().swap(words_); }

}  // namespace kvx::patch
