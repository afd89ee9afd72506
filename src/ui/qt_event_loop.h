// The UI thread's task loop: Qt's event loop behind the task-runner
// interface, so closures posted to thread 0 run between window events.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <atomic>
#include <memory>

#include "base/message_loop.h"

namespace kvx::ui {

// Create on the UI thread (after the QApplication). Posting is thread-safe;
// closures posted after the loop is gone are dropped with their receiver.
class QtEventLoop final : public base::EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  void PostTask(base::Closure task) override;
  void PostDelayedTask(base::Closure task, std::chrono::milliseconds delay) override;
  void Run() override;
  void Quit() override;

 private:
  std::unique_ptr<QObject> receiver_;
  QEventLoop loop_;
  std::atomic<bool> quit_{false};
};

}  // namespace kvx::ui
