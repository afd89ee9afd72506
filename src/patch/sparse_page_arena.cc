/*
 * Cuts pages in order from the newest block and maps another 2 MiB (32 pages of 64 KiB) when it is
 * used up.
 */
#include "patch/sparse_page_arena.h"

#include <new>

#include "platform/file/memory.h"

namespace kvx::patch {

SparsePageArena::~SparsePageArena() {
  for (const Block& block : blocks_) platform::FreePages(block.data, block.size);
}

uint8_t* SparsePageArena::NewPage() {
  if (used_in_last_ == kPagesPerBlock) {
    const size_t size = kPagesPerBlock * kSparsePageSize;
    void* data = platform::AllocatePages(size);
    if (data == nullptr) throw std::bad_alloc();
    try {
      // Growing the vector can throw, and the new block would then have no owner to free it.
      blocks_.push_back(Block{data, size});
    } catch (...) {
      platform::FreePages(data, size);
      throw;
    }
    used_in_last_ = 0;
  }
  return static_cast<uint8_t*>(blocks_.back().data) + used_in_last_++ * kSparsePageSize;
}

}  // namespace kvx::patch
