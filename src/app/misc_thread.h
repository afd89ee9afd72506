// The worker thread ("MiscThread") and its heartbeat. The worker drives the
// update state machine, the pre-download machine and the download engine
// from a task that repeats every 2 ms; everything they own lives on it.
#pragma once

#include <chrono>

#include "base/framework_thread.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::app {

// One beat of the worker, in this order: the first beat starts the
// launcher's self-check (PrepareState, target 0); the current state's
// Update; the pre-download machine's Update; the engine's pump.
void WorkerTick(update::UpdateServices& services);

// The period of WorkerTick.
inline constexpr std::chrono::milliseconds kWorkerTickPeriod{2};

class MiscThread : public base::FrameworkThread {
 public:
  explicit MiscThread(update::UpdateServices& services);
  ~MiscThread() override;

 protected:
  // Registers as thread 1, runs the context's worker start-up and starts
  // the heartbeat.
  void Init() override;
  // Discards downloads, states and maps, then unregisters.
  void Cleanup() override;

 private:
  update::UpdateServices& services_;
};

}  // namespace kvx::app
