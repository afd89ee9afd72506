#include "base/message_loop.h"

#include <algorithm>
#include <utility>

namespace kvx::base {
namespace {

// Keeps `now + delay` far from the clock's overflow.
constexpr std::chrono::milliseconds kMaxDelay = std::chrono::hours(24 * 365 * 10);

}  // namespace

MessageLoop::~MessageLoop() { DropPendingTasks(); }

bool MessageLoop::RunsLater(const PendingTask& a, const PendingTask& b) {
  if (a.due != b.due) return a.due > b.due;
  return a.sequence > b.sequence;
}

void MessageLoop::PostTask(Closure task) {
  PostDelayedTask(std::move(task), std::chrono::milliseconds(0));
}

void MessageLoop::PostDelayedTask(Closure task, std::chrono::milliseconds delay) {
  if (!task) return;
  delay = std::clamp(delay, std::chrono::milliseconds(0), kMaxDelay);
  std::lock_guard lock(mutex_);
  // The clock is read under the lock so that due times never decrease in
  // sequence order: immediate tasks keep their posting order.
  const uint64_t sequence = next_sequence_++;
  queue_.push_back(PendingTask{now_() + delay, sequence, std::move(task)});
  std::push_heap(queue_.begin(), queue_.end(), RunsLater);
  // Only a new earliest task changes how long Run() has to sleep.
  if (queue_.front().sequence == sequence) wake_.notify_one();
}

bool MessageLoop::TakeDueTask(Clock::time_point now, Closure* task) {
  if (queue_.empty() || queue_.front().due > now) return false;
  std::pop_heap(queue_.begin(), queue_.end(), RunsLater);
  *task = std::move(queue_.back().task);
  queue_.pop_back();
  return true;
}

void MessageLoop::Run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    Closure task;
    if (TakeDueTask(now_(), &task)) {
      lock.unlock();
      task();
      task = nullptr;  // captured objects die outside the lock
      lock.lock();
    } else if (queue_.empty()) {
      wake_.wait(lock);
    } else {
      // A copy: wait_until reads its deadline again after waking, when a
      // post may have moved the queue's storage.
      const Clock::time_point due = queue_.front().due;
      wake_.wait_until(lock, due);
    }
  }
  quit_ = false;
}

void MessageLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_one();
}

size_t MessageLoop::RunUntilIdle() {
  size_t count = 0;
  std::unique_lock lock(mutex_);
  Closure task;
  while (TakeDueTask(now_(), &task)) {
    lock.unlock();
    task();
    task = nullptr;
    ++count;
    lock.lock();
  }
  return count;
}

size_t MessageLoop::PendingTaskCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MessageLoop::DropPendingTasks() {
  // A dropped closure's destructor may post again; repeat until none is left.
  for (;;) {
    std::vector<PendingTask> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(queue_);
    }
    if (dropped.empty()) return;
  }
}

}  // namespace kvx::base
