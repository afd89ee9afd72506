// A clock the test moves by hand, for everything that reads the context's
// clock (the update engine's ticks, the download engine's timing).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "context/clock.h"

namespace kvx::test {

class FakeClock : public context::Clock {
 public:
  enum class Mode {
    kManual,          // stands still between Advance calls
    kFollowRealTime,  // real monotonic time plus what Advance added
  };

  // `start`: the first reading of a manual clock; added to the real time of
  // a following one.
  explicit FakeClock(Mode mode = Mode::kManual, uint64_t start = kDefaultStart);

  uint64_t NowMs() const override;
  void Advance(uint64_t ms) { offset_ += ms; }
  // Every reading moves the clock on by `ms` after it is taken (0: off):
  // code that measures a time slice sees it run out at once.
  void SetStepPerReading(uint64_t ms) { step_ = ms; }

  // Readings taken so far. The worker reads the clock on every beat, so a
  // count of readings is a count of beats.
  uint64_t readings() const { return readings_; }
  // Blocks until `count` readings were taken in all; false after `timeout`.
  bool WaitForReadings(uint64_t count, std::chrono::milliseconds timeout) const;

  static constexpr uint64_t kDefaultStart = 100000;

 private:
  const Mode mode_;
  mutable std::atomic<uint64_t> offset_;
  std::atomic<uint64_t> step_{0};
  mutable std::atomic<uint64_t> readings_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable readingTaken_;
};

}  // namespace kvx::test
