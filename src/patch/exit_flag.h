// The process-wide request to stop long work because the player is leaving.
// The UI thread sets it, the patch appliers poll it between units of work; a
// late read only delays the stop by one unit, so relaxed ordering is enough.
#pragma once

#include <atomic>

namespace kvx::patch {

extern std::atomic<bool> exitRequested;

inline bool ExitRequested() { return exitRequested.load(std::memory_order_relaxed); }
inline void SetExitRequested(bool value) { exitRequested.store(value, std::memory_order_relaxed); }

}  // namespace kvx::patch
