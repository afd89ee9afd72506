// One function run on a thread of its own, joined before the caller goes on.
#pragma once

#include <functional>
#include <thread>

namespace kvx::base {

// Starts `call` on a new thread; Wait() and the destructor join it. When no
// thread can be started, `call` runs at once on the constructing thread, so
// the work is done either way. For start-up work that another core can do
// while the caller does something else.
class BackgroundCall {
 public:
  explicit BackgroundCall(std::function<void()> call);
  ~BackgroundCall();
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // Returns once `call` has returned. Safe to call more than once.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace kvx::base
