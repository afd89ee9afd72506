/*
 * Runs posted closures on the thread that owns receiver_, by queuing them to that object as Qt
 * events; a delayed task first hops there and then starts its timer.
 */
#include "ui/qt_event_loop.h"

#include <QMetaObject>
#include <QTimer>

namespace kvx::ui {

QtEventLoop::QtEventLoop() : receiver_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::PostTask(base::Closure task) {
  if (!task) return;
  // The lambda holds a shared pointer, so copying the lambda never copies the closure.
  auto shared = std::make_shared<base::Closure>(std::move(task));
  QMetaObject::invokeMethod(
      receiver_.get(), [shared] { (*shared)(); }, Qt::QueuedConnection);
}

void QtEventLoop::PostDelayedTask(base::Closure task, std::chrono::milliseconds delay) {
  if (!task) return;
  if (delay.count() <= 0) {
    PostTask(std::move(task));
    return;
  }
  auto shared = std::make_shared<base::Closure>(std::move(task));
  QObject* receiver = receiver_.get();
  // Timers belong to the receiver's thread: start it there.
  QMetaObject::invokeMethod(
      receiver,
      [receiver, shared, delay] {
        QTimer::singleShot(delay, Qt::CoarseTimer, receiver, [shared] { (*shared)(); });
      },
      Qt::QueuedConnection);
}

void QtEventLoop::Run() {
  // A Quit that came before Run makes this call return at once and uses up the flag.
  if (quit_.exchange(false)) return;
  loop_.exec();
}

void QtEventLoop::Quit() {
  quit_ = true;
  QMetaObject::invokeMethod(&loop_, "quit", Qt::QueuedConnection);
}

}  // namespace kvx::ui
