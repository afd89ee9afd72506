/*
 * Takes the time from the platform's tick count behind the interface.
 */
#include "context/clock.h"

#include "platform/platform.h"

namespace kvx::context {

Clock::~Clock() = default;

uint64_t SystemClock::NowMs() const { return platform::TickCountMs(); }

}  // namespace kvx::context
