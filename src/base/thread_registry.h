// Process-wide registry of the threads that accept work, by identifier.
//
// A thread registers its task runner under an identifier when its loop
// exists and unregisters it before the loop is destroyed. Anyone may then
// post closures to that identifier from any thread. Posting to an identifier
// that is not registered (not started yet, or already gone) drops the closure
// (destroys it without running it) and returns false; callers that do not
// care need not check.
//
// Unregistering waits for posts that are in progress on that identifier, so
// once UnregisterThread() has returned no closure can reach the runner and
// the loop may be destroyed.
#pragma once

#include <chrono>
#include <functional>

#include "base/message_loop.h"
#include "base/weak_callback.h"

namespace kvx::base {

constexpr int kUiThreadId = 0;
constexpr int kWorkerThreadId = 1;

// Repeat count for PostRepeatedTask: run until the thread goes away.
constexpr int kRepeatForever = -1;

// False when `id` is already registered or `runner` is null.
bool RegisterThread(int id, TaskRunner* runner);
// False when `id` was not registered.
bool UnregisterThread(int id);
// Removes every identifier under which `runner` is registered: the safety
// net a thread runs before destroying its loop.
void UnregisterTaskRunner(const TaskRunner* runner);

bool PostTask(int id, Closure task);
bool PostDelayedTask(int id, Closure task, std::chrono::milliseconds delay);

// Runs `task` on thread `id` `times` times (negative: forever), the first
// run one `period` after posting. After each run the task re-posts itself
// with the same delay, so the period is measured from the end of the
// previous run and a slow task never piles up runs. Repeating stops early
// when the thread is unregistered or its loop quits. `times` == 0 posts
// nothing and returns false.
bool PostRepeatedTask(int id, Closure task, std::chrono::milliseconds period, int times);

// The same for a weak callback: repeating also stops (and the callback is
// released) once the callback's anchor has been destroyed.
bool PostRepeatedTaskWhileAlive(int id, Closure task, std::weak_ptr<const void> anchor,
                                std::chrono::milliseconds period, int times);

// A task that sets its own pace: each run returns the delay until the next
// one (counted from the end of this run); a negative delay ends it. Busy
// work runs back to back, idle work sleeps long, and a quiet thread does
// not wake up for nothing.
using PacedTask = std::function<std::chrono::milliseconds()>;

// Runs `task` on thread `id` at once and then at its own pace, until it ends
// itself, the thread is unregistered or its loop quits, or (for the
// WhileAlive form) `anchor` expires.
bool PostPacedTask(int id, PacedTask task);
bool PostPacedTaskWhileAlive(int id, PacedTask task, std::weak_ptr<const void> anchor);

template <typename F>
bool PostRepeatedTask(int id, WeakCallback<F> task, std::chrono::milliseconds period, int times) {
  std::weak_ptr<const void> anchor = task.anchor();
  return PostRepeatedTaskWhileAlive(id, Closure(std::move(task)), std::move(anchor), period, times);
}

}  // namespace kvx::base
