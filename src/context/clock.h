// Milliseconds for everything that measures time, behind an interface so a
// test can move time by hand.
#pragma once

#include <cstdint>

namespace kvx::context {

class Clock {
 public:
  virtual ~Clock();
  // Monotonic milliseconds from an arbitrary start.
  virtual uint64_t NowMs() const = 0;
};

// The process's monotonic tick count.
class SystemClock : public Clock {
 public:
  uint64_t NowMs() const override;
};

}  // namespace kvx::context
