/*
 * A timer owned by the given window works through the names in order, clicking at most one button
 * per tick. A name without a clickable button yet holds up all names behind it, with no time
 * limit.
 */
#include "app/scripted_clicks.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace kvx::app {

namespace {

constexpr int kLookEveryMs = 100;

QAbstractButton* ClickableButton(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>(name)) {
      if (button->isVisible() && button->isEnabled()) return button;
    }
  }
  return nullptr;
}

}  // namespace

void WatchScriptedClicks(QWidget* window) {
  const char* script = getenv("KVX_SCRIPTED_CLICKS");
  if (script == nullptr || *script == '\0') return;
  // Empty names are dropped: "a,,b" gives a and b.
  auto names = std::make_shared<QStringList>(
      QString::fromUtf8(script).split(QLatin1Char(','), Qt::SkipEmptyParts));
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, names] {
    if (names->isEmpty()) {
      timer->stop();
      return;
    }
    if (QAbstractButton* button = ClickableButton(names->front())) {
      // The name goes before click() runs the button's handlers, so the next tick looks for the
      // following name.
      names->removeFirst();
      button->click();
    }
  });
  timer->start(kLookEveryMs);
}

}  // namespace kvx::app
