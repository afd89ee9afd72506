// Taking a large buffer's first-touch page faults on a second core.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace kvx::patch {

// A freshly allocated buffer of hundreds of MiB costs the thread that first
// writes it one page fault per 4 KiB page (zeroing, accounting, locking).
// The in-memory applier fills two such buffers, the old file and the new
// one, one after the other, on one thread. A BackgroundPopulate has a
// helper thread fault the buffer in from its end towards its start while
// the owner fills it from the start; each page ends up faulted in once, by
// whichever thread comes first, and its bytes are never touched by the
// helper. Buffers below kMinimum, systems without the call
// (MADV_POPULATE_WRITE, Linux 5.14) and a failed thread start leave the
// faults to the owner, as before. The destructor stops the helper and waits
// for it: the object must end before the buffer is freed.
class BackgroundPopulate {
 public:
  static constexpr size_t kMinimum = size_t{16} << 20;
  static constexpr size_t kChunk = size_t{2} << 20;

  BackgroundPopulate(void* data, size_t size);
  ~BackgroundPopulate();
  BackgroundPopulate(const BackgroundPopulate&) = delete;
  BackgroundPopulate& operator=(const BackgroundPopulate&) = delete;

 private:
  void Run(char* begin, char* end);

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kvx::patch
