// Helpers shared by the tests of loops, registry and threads.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "base/thread_registry.h"

namespace kvx::base::test {

// Long enough that a correct program never hits it; it only turns a hang
// into a failure.
constexpr std::chrono::seconds kHangGuard{20};

// A token that calls `on_release` when its last copy is destroyed: stands in
// for the objects a closure captures, to see when the closure dies.
inline std::shared_ptr<void> OnLastRelease(std::function<void()> onRelease) {
  return std::shared_ptr<void>(nullptr, [f = std::move(onRelease)](void*) { f(); });
}

// Registers a runner under an identifier for one test and always
// unregisters it, so a failing test cannot leave a dangling runner behind.
class ScopedRegistration {
 public:
  ScopedRegistration(int id, TaskRunner* runner) : id_(id), ok_(RegisterThread(id, runner)) {}
  ~ScopedRegistration() {
    if (ok_) UnregisterThread(id_);
  }
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;
  bool ok() const { return ok_; }

 private:
  int id_;
  bool ok_;
};

inline bool Ready(const std::future<void>& f) {
  return f.wait_for(kHangGuard) == std::future_status::ready;
}

}  // namespace kvx::base::test
