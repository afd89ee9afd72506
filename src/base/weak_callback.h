// Closures that die with their owner.
//
// An object that hands out callbacks to itself derives from (or holds a)
// SupportWeakCallback. `ToWeakCallback(f)` wraps `f` so that calling the
// wrapper does nothing once the anchor has been destroyed:
//
//   class Panel : public SupportWeakCallback {
//     void Refresh();
//     void Schedule() { PostTask(kUiThreadId, ToWeakCallback([this] { Refresh(); })); }
//   };
//
// Threading: the check "is the anchor alive?" and the call are not atomic
// against the anchor's destruction. Destroy an anchor on the thread that runs
// its callbacks, or only once no callback of it can be running any more
// (e.g. after the thread that runs them has been stopped and joined). That is
// how the launcher's objects live: windows die on the UI thread, update
// states on the worker, and thread objects after their thread has ended.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kvx::base {

template <typename F>
class WeakCallback {
 public:
  WeakCallback(std::weak_ptr<const void> anchor, F callback)
      : anchor_(std::move(anchor)), callback_(std::move(callback)) {}

  // Calls the wrapped callable if the anchor is alive. Returns nothing even
  // when the callable returns a value: a dropped call has no result to give.
  template <typename... Args>
  void operator()(Args&&... args) const {
    if (!anchor_.expired()) callback_(std::forward<Args>(args)...);
  }

  bool Expired() const { return anchor_.expired(); }
  const std::weak_ptr<const void>& anchor() const { return anchor_; }

 private:
  std::weak_ptr<const void> anchor_;
  F callback_;
};

class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // Callbacks belong to an object, not to its value: a copy starts with no
  // callbacks of its own, and assignment keeps the target's callbacks.
  SupportWeakCallback(const SupportWeakCallback&) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  WeakCallback<std::decay_t<F>> ToWeakCallback(F&& callback) const {
    return WeakCallback<std::decay_t<F>>(alive_, std::forward<F>(callback));
  }

  // Expires when this object is destroyed.
  std::weak_ptr<const void> GetWeakFlag() const { return alive_; }

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

}  // namespace kvx::base
