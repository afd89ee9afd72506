// The worker thread ("MiscThread") and its heartbeat. The worker drives the
// update state machine, the pre-download machine and the download engine
// from one beat that sets its own pace; everything they own lives on it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "base/framework_thread.h"
#include "base/thread_owned.h"
#include "base/thread_registry.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::app {

// One beat of the worker, in this order: the first beat starts the
// launcher's self-check (PrepareState, target 0) unless a run was posted
// before it; the current state's Update; the pre-download machine's Update;
// the engine's pump. Returns the delay until the next beat
// (WorkerBeatDelay).
std::chrono::milliseconds WorkerTick(update::UpdateServices& services);

// While transfers run, the next beat follows at once and the pump waits for
// the sockets itself (up to kPumpWait), so received data never sits in a
// socket while the worker sleeps on a timer.
inline constexpr std::chrono::milliseconds kPumpWait{10};
// While a state works without a transfer (hashing, applying, waiting for
// a digest), beats come at this period.
inline constexpr std::chrono::milliseconds kWorkerTickPeriod{2};
// With nothing in flight and the launcher waiting for the player or the
// clock, the worker sleeps this long between beats (closures posted to it
// still run at once). Every periodic check counts minutes.
inline constexpr std::chrono::milliseconds kIdleBeatPeriod{250};

// The delay until the next beat: none while the engine has transfers or
// requests in flight, kWorkerTickPeriod while a state or the pre-download
// machine works or reports wait to leave, kIdleBeatPeriod otherwise.
std::chrono::milliseconds WorkerBeatDelay(const update::UpdateServices& services);

class MiscThread : public base::FrameworkThread {
 public:
  // When the heartbeat starts: with the thread, or once ReleaseFirstBeat is
  // called (the desktop holds it until its window has painted, so the
  // launcher's check does not compete with the first frame).
  enum class FirstBeat { kAtStart, kWhenReleased };
  // `after_beat`, when given, runs on the worker after every beat (the
  // desktop publishes the engine's status for the windows there).
  explicit MiscThread(update::UpdateServices& services, std::function<void()> afterBeat = nullptr,
                      FirstBeat firstBeat = FirstBeat::kAtStart);
  ~MiscThread() override;

  // Starts a held heartbeat; from any thread, also before Start. Later
  // calls, and calls for a heartbeat that was not held, do nothing.
  void ReleaseFirstBeat();

 protected:
  // Registers as thread 1, runs the context's worker start-up and starts
  // the heartbeat unless it is held.
  void Init() override;
  // Discards downloads, states and maps, then unregisters.
  void Cleanup() override;

 private:
  void StartBeat();

  update::UpdateServices& services_;
  std::function<void()> afterBeat_;
  std::atomic<bool> beatStarted_;  // started, or released to start
  base::ThreadOwned<bool, base::kWorkerThreadId> beating_;
};

}  // namespace kvx::app
