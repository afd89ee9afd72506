// Memory for pages of an inflated patch, taken from the system in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::patch {

inline constexpr size_t kSparsePageSize = size_t{64} << 10;

// Hands out kSparsePageSize pages carved from larger blocks whose memory is
// mapped up front: a patch of 400 MB filled page by page took a page fault
// per 4 KiB, a sixth of the applier's time. Pages live as long as the arena.
class SparsePageArena {
 public:
  SparsePageArena() = default;
  ~SparsePageArena();
  SparsePageArena(const SparsePageArena&) = delete;
  SparsePageArena& operator=(const SparsePageArena&) = delete;

  // A page of unspecified content. Throws std::bad_alloc when no memory can
  // be had.
  uint8_t* NewPage();

 private:
  static constexpr size_t kPagesPerBlock = 32;
  struct Block {
    void* data;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t used_in_last_ = kPagesPerBlock;
};

}  // namespace kvx::patch
