/*
 * Keeps windows in opening order and tells the newest one that it is on top, using messages sent
 * as Qt events. Add ignores null and duplicates, and destroyed windows take themselves out.
 */
#include "ui/kit/window_stack.h"

#include <QCoreApplication>
#include <algorithm>

#include "context/window_messages.h"

namespace kvx::ui::kit {

QEvent::Type WindowMessageEvent::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void SendWindowMessage(QWidget* window, uint32_t message, int64_t wParam, int64_t lParam) {
  if (window == nullptr) return;
  WindowMessageEvent event(message, wParam, lParam);
  // sendEvent returns only after the handler has run, so the event can be a local.
  QCoreApplication::sendEvent(window, &event);
}

void WindowStack::Add(QWidget* window) {
  if (window == nullptr || Contains(window)) return;
  windows_.push_back(window);
  // The destroyed signal comes from ~QObject, when the widget part is gone:
  // only the address is used then.
  QObject::connect(window, &QObject::destroyed, [this, window] {
    if (Contains(window)) Remove(window);
  });
  SendWindowMessage(window, kvx::LM_WINDOW_ON_TOP);
}

void WindowStack::Remove(QWidget* window) {
  const auto found = std::find(windows_.begin(), windows_.end(), window);
  if (found == windows_.end()) return;
  windows_.erase(found);
  // With A, B and C open, removing A sends C the message again.
  if (!windows_.empty()) SendWindowMessage(windows_.back(), kvx::LM_WINDOW_ON_TOP);
}

bool WindowStack::Contains(const QWidget* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

}  // namespace kvx::ui::kit
