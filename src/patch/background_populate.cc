#include "patch/background_populate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace kvx::patch {

BackgroundPopulate::BackgroundPopulate(void* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr || size < kMinimum) return;
  // Whole pages inside the buffer only: the pages at its edges may be
  // shared with other allocations.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (last <= first) return;
  try {
    thread_ = std::thread(&BackgroundPopulate::Run, this, reinterpret_cast<char*>(first),
                          reinterpret_cast<char*>(last));
  } catch (const std::system_error&) {
    // The owner takes the faults.
  }
#else
  (void)data;
  (void)size;
#endif
}

BackgroundPopulate::~BackgroundPopulate() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void BackgroundPopulate::Run(char* begin, char* end) {
#ifdef MADV_POPULATE_WRITE
  // From the end: the owner writes from the start, and the two meet
  // somewhere in between. Pages the owner has reached are only looked at.
  while (end > begin && !stop_.load(std::memory_order_relaxed)) {
    char* from = end - begin > static_cast<ptrdiff_t>(kChunk) ? end - kChunk : begin;
    if (::madvise(from, static_cast<size_t>(end - from), MADV_POPULATE_WRITE) != 0) return;
    end = from;
  }
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace kvx::patch
