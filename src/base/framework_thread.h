// A named thread with its own task loop and start/stop hooks.
//
// Run order on the thread: the loop is created, Init() runs, tasks run until
// the loop is asked to quit, Cleanup() runs, then the loop is destroyed and
// tasks still queued in it are destroyed without running. Registration under
// a thread identifier is the derived class's business (typically Init()
// registers and Cleanup() unregisters); as a safety net the loop is removed
// from the registry before it is destroyed.
//
// Start(), Stop() and RunOnCurrentThread() belong to the owning thread;
// Quit() and taskRunner() may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/message_loop.h"
#include "base/thread_role.h"
#include "base/weak_callback.h"

namespace kvx::base {

class FrameworkThread : public SupportWeakCallback {
 public:
  // `role` is the thread's role (thread_role.h) while it runs its loop:
  // kUiThreadId or kWorkerThreadId for the launcher's two threads.
  explicit FrameworkThread(std::string name, int role = kNoThreadRole);
  // Stops the thread if it still runs. A derived class that overrides Init(),
  // Cleanup() or CreateEventLoop() must call Stop() in its own destructor:
  // once this destructor runs, the derived part is gone and the thread must
  // no longer call into it.
  ~FrameworkThread() override;
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts the thread and returns once its loop exists and Init() has run
  // there, so tasks posted right after Start() reach it. False when the
  // thread is already running or cannot be created.
  bool Start();
  // Asks the loop to quit and waits for the thread to end; Cleanup() has run
  // when it returns. Does nothing when not started. Called on the thread
  // itself (from one of its tasks) it only asks the loop to quit.
  void Stop();
  // Asks the loop to quit without waiting. Also ends RunOnCurrentThread().
  void Quit();
  // Runs the whole cycle (loop, Init(), tasks, Cleanup()) on the calling
  // thread and returns after Cleanup(); the main thread runs this way.
  // False when the thread is already running.
  bool RunOnCurrentThread();

  // The loop's task runner while it exists, else null. The pointer dies with
  // the loop; code that may outlive the run posts through the registry.
  TaskRunner* taskRunner() const;
  const std::string& name() const { return name_; }

 protected:
  // Run on the thread, before the first task and after the loop has quit.
  virtual void Init() {}
  virtual void Cleanup() {}
  // The loop the thread runs: a plain MessageLoop unless a thread drives
  // another kind (the UI thread runs its toolkit's event loop).
  virtual std::unique_ptr<EventLoop> CreateEventLoop();

 private:
  // One run on the calling thread; `on_ready` is called after Init().
  template <typename OnReady>
  void RunCycle(OnReady onReady);
  // False when a run is already in progress.
  bool BeginRun();

  const std::string name_;
  const int role_;
  mutable std::mutex mutex_;
  std::unique_ptr<EventLoop> loop_;
  bool running_ = false;         // from BeginRun() until the loop is taken down
  bool quit_requested_ = false;  // Quit() before the loop existed
  std::thread thread_;
};

}  // namespace kvx::base
