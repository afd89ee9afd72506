// Task loops: the place where a thread runs the closures that other threads
// (or it itself) hand it. Every thread of the launcher that accepts work runs
// one: the worker a plain MessageLoop, the UI thread its toolkit's event loop
// behind the same interfaces.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kvx::base {

using Closure = std::function<void()>;

// Accepts closures to be run later on one thread. Posting is thread-safe.
// Closures run in posting order; a delayed closure runs no earlier than its
// delay, and closures due at the same time run in posting order.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  virtual void PostTask(Closure task) = 0;
  virtual void PostDelayedTask(Closure task, std::chrono::milliseconds delay) = 0;
};

// A task runner whose owning thread can run it until asked to stop.
class EventLoop : public TaskRunner {
 public:
  // Runs tasks on the calling thread until Quit() is called.
  virtual void Run() = 0;
  // Thread-safe. Run() returns once the task it is running (if any) ends;
  // tasks still queued then are not run. A Quit() before Run() makes the next
  // Run() return at once.
  virtual void Quit() = 0;
};

// The plain task loop: immediate and delayed closures, no window messages.
//
// Closures left in the loop when it is destroyed are destroyed without being
// run (on the destroying thread). A closure's captured objects are always
// destroyed outside the loop's lock, so their destructors may post again.
class MessageLoop final : public EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = Clock::time_point (*)();

  MessageLoop() = default;
  // `now` replaces the clock that due times are read from, so a test can
  // drive delayed tasks with RunUntilIdle() without waiting. Run() still
  // sleeps on the real steady clock.
  explicit MessageLoop(NowFunction now) : now_(now ? now : &Clock::now) {}
  ~MessageLoop() override;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Empty closures are ignored. Negative delays count as zero.
  void PostTask(Closure task) override;
  void PostDelayedTask(Closure task, std::chrono::milliseconds delay) override;

  void Run() override;
  void Quit() override;

  // Runs, on the calling thread, every task that is due now, including those
  // the tasks themselves post that are due at once; returns the number run.
  // Ignores Quit(). Meant for tests that drive a loop on one thread; a task
  // that re-posts itself without delay keeps it running forever.
  size_t RunUntilIdle();

  // Number of tasks waiting, due or not.
  size_t PendingTaskCount() const;

 private:
  struct PendingTask {
    Clock::time_point due;
    uint64_t sequence;  // breaks ties: equal due times run in posting order
    Closure task;
  };
  // Heap order for std::push_heap: the earliest (due, sequence) on top.
  static bool RunsLater(const PendingTask& a, const PendingTask& b);

  // With the lock held: moves the front task into *task if it is due.
  bool TakeDueTask(Clock::time_point now, Closure* task);
  void DropPendingTasks();

  const NowFunction now_ = &Clock::now;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<PendingTask> queue_;  // a heap, see RunsLater
  uint64_t next_sequence_ = 0;
  bool quit_ = false;
};

}  // namespace kvx::base
