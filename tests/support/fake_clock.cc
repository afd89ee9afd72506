/*
 * Serves a time made of an adjustable offset, plus the steady clock in following mode, and counts
 * the readings so that another thread can wait for them.
 */
#include "support/fake_clock.h"

namespace kvx::test {

FakeClock::FakeClock(Mode mode, uint64_t start) : mode_(mode), offset_(start) {}

uint64_t FakeClock::NowMs() const {
  uint64_t now = offset_;
  if (mode_ == Mode::kFollowRealTime) {
    now += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  // With start 100000 and step 50, a manual clock reads 100000, then 100050.
  if (step_ > 0) offset_ += step_;
  {
    // Counting under the mutex keeps a waiter from missing the wake-up between its check and its
    // sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    ++readings_;
  }
  readingTaken_.notify_all();
  return now;
}

bool FakeClock::WaitForReadings(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return readingTaken_.wait_for(lock, timeout, [&] { return readings_ >= count; });
}

}  // namespace kvx::test
