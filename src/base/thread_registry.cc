#include "base/thread_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kvx::base {
namespace {

// Posts hold the lock while they hand the closure to the runner, so once
// Unregister() has taken it no post can still reach the runner: its owner may
// destroy it right after unregistering. (A plain mutex: posts are short and
// there are two threads; a reader-preferring rwlock could starve Unregister.)
class Registry {
 public:
  bool Register(int id, TaskRunner* runner) {
    if (runner == nullptr) return false;
    std::lock_guard lock(mutex_);
    return runners_.emplace(id, runner).second;
  }

  bool Unregister(int id) {
    std::lock_guard lock(mutex_);
    return runners_.erase(id) > 0;
  }

  void UnregisterRunner(const TaskRunner* runner) {
    std::lock_guard lock(mutex_);
    std::erase_if(runners_, [runner](const auto& entry) { return entry.second == runner; });
  }

  bool Post(int id, Closure* task, std::chrono::milliseconds delay) {
    {
      std::lock_guard lock(mutex_);
      auto it = runners_.find(id);
      if (it != runners_.end() && *task) {
        it->second->PostDelayedTask(std::move(*task), delay);
        return true;
      }
    }
    *task = nullptr;  // dropped outside the lock: its destructor may post
    return false;
  }

 private:
  std::mutex mutex_;
  std::map<int, TaskRunner*> runners_;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// The state of one repeated task, shared by the closure that is currently
// queued. It is released when a run decides not to re-post or when the
// queued closure is dropped with its loop.
struct RepeatingTask {
  int id;
  Closure task;
  std::chrono::milliseconds period;
  int remaining;  // negative: forever
  std::optional<std::weak_ptr<const void>> anchor;
};

bool PostNextRun(const std::shared_ptr<RepeatingTask>& repeat);

void RunRepeatingTask(const std::shared_ptr<RepeatingTask>& repeat) {
  if (repeat->anchor && repeat->anchor->expired()) return;
  repeat->task();
  if (repeat->remaining > 0 && --repeat->remaining == 0) return;
  // Posted after the run: the period counts from its end.
  PostNextRun(repeat);
}

bool PostNextRun(const std::shared_ptr<RepeatingTask>& repeat) {
  return PostDelayedTask(
      repeat->id, [repeat] { RunRepeatingTask(repeat); }, repeat->period);
}

bool StartRepeating(int id, Closure task, std::optional<std::weak_ptr<const void>> anchor,
                    std::chrono::milliseconds period, int times) {
  if (times == 0 || !task) return false;
  auto repeat = std::make_shared<RepeatingTask>(RepeatingTask{
      id, std::move(task), period, times < 0 ? kRepeatForever : times, std::move(anchor)});
  return PostNextRun(repeat);
}

struct PacedRepeat {
  int id;
  PacedTask task;
  std::optional<std::weak_ptr<const void>> anchor;
};

void RunPacedTask(const std::shared_ptr<PacedRepeat>& repeat) {
  if (repeat->anchor && repeat->anchor->expired()) return;
  const std::chrono::milliseconds delay = repeat->task();
  if (delay.count() < 0) return;
  PostDelayedTask(
      repeat->id, [repeat] { RunPacedTask(repeat); }, delay);
}

bool StartPaced(int id, PacedTask task, std::optional<std::weak_ptr<const void>> anchor) {
  if (!task) return false;
  auto repeat = std::make_shared<PacedRepeat>(PacedRepeat{id, std::move(task), std::move(anchor)});
  return PostTask(id, [repeat] { RunPacedTask(repeat); });
}

}  // namespace

bool PostPacedTask(int id, PacedTask task) { return StartPaced(id, std::move(task), std::nullopt); }

bool PostPacedTaskWhileAlive(int id, PacedTask task, std::weak_ptr<const void> anchor) {
  return StartPaced(id, std::move(task), std::move(anchor));
}

bool RegisterThread(int id, TaskRunner* runner) { return GetRegistry().Register(id, runner); }

bool UnregisterThread(int id) { return GetRegistry().Unregister(id); }

void UnregisterTaskRunner(const TaskRunner* runner) { GetRegistry().UnregisterRunner(runner); }

bool PostTask(int id, Closure task) {
  return GetRegistry().Post(id, &task, std::chrono::milliseconds(0));
}

bool PostDelayedTask(int id, Closure task, std::chrono::milliseconds delay) {
  return GetRegistry().Post(id, &task, delay);
}

bool PostRepeatedTask(int id, Closure task, std::chrono::milliseconds period, int times) {
  return StartRepeating(id, std::move(task), std::nullopt, period, times);
}

bool PostRepeatedTaskWhileAlive(int id, Closure task, std::weak_ptr<const void> anchor,
                                std::chrono::milliseconds period, int times) {
  return StartRepeating(id, std::move(task), std::move(anchor), period, times);
}

}  // namespace kvx::base
