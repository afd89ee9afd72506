// Keeps the UI thread from being flooded with figures: speed and progress go
// to the sink at most once per interval each. A value that comes sooner
// waits, a newer one replaces it, and the waiting value goes out once the
// interval has passed (PostDue) or when the run ends or pauses (Flush), so
// the last value is never lost. Pause changes are never held back.
#pragma once

#include <cstdint>
#include <memory>

#include "download/progress_sink.h"

namespace kvx::download {

class ProgressCoalescer {
 public:
  static constexpr uint64_t kIntervalMs = 50;

  void SetSink(std::shared_ptr<ProgressSink> sink) { sink_ = std::move(sink); }

  void Speed(int64_t remainingSeconds, int64_t bytesPerSecond, uint64_t nowMs);
  void Progress(int64_t totalBytes, int64_t doneBytes, uint64_t nowMs);
  // Posts the waiting values whose interval has passed.
  void PostDue(uint64_t nowMs);
  // Posts every waiting value at once.
  void Flush(uint64_t nowMs);
  // Posts what waits, then the pause change.
  void Paused(bool paused, uint64_t nowMs);
  // A new run: waiting values are dropped and the next value goes out at once.
  void Reset();

 private:
  // One kind of figure: the last posting and a value that waits.
  struct Channel {
    bool posted = false;
    uint64_t lastPostMs = 0;
    bool waiting = false;
    int64_t first = 0;
    int64_t second = 0;

    bool Due(uint64_t nowMs) const { return !posted || nowMs - lastPostMs >= kIntervalMs; }
  };
  enum class Kind { kSpeed, kProgress };

  void Offer(Kind kind, int64_t first, int64_t second, uint64_t nowMs);
  void Post(Kind kind, uint64_t nowMs);
  Channel& ChannelOf(Kind kind) { return kind == Kind::kSpeed ? speed_ : progress_; }

  std::shared_ptr<ProgressSink> sink_;
  Channel speed_;
  Channel progress_;
};

}  // namespace kvx::download
