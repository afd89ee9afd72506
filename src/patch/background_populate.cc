#include "patch/background_populate.h"

#include <cstdint>
#include <system_error>

#include "platform/file/memory.h"

namespace kvx::patch {

BackgroundPopulate::BackgroundPopulate(void* data, size_t size) {
  if (data == nullptr || size < kMinimum) return;
  // Whole pages inside the buffer only: the pages at its edges may be
  // shared with other allocations.
  const uintptr_t page = platform::PageSize();
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (last <= first) return;
  try {
    thread_ = std::thread(&BackgroundPopulate::Run, this, reinterpret_cast<char*>(first),
                          reinterpret_cast<char*>(last));
  } catch (const std::system_error&) {
    // The owner takes the faults.
  }
}

BackgroundPopulate::~BackgroundPopulate() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void BackgroundPopulate::Run(char* begin, char* end) {
  // From the end: the owner writes from the start, and the two meet
  // somewhere in between. Pages the owner has reached are only looked at.
  while (end > begin && !stop_.load(std::memory_order_relaxed)) {
    char* from = end - begin > static_cast<ptrdiff_t>(kChunk) ? end - kChunk : begin;
    // Where the system cannot, the owner takes the faults.
    if (!platform::PopulatePagesForWrite(from, static_cast<size_t>(end - from))) return;
    end = from;
  }
}

}  // namespace kvx::patch
