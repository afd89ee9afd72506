#include "ui/kit/controls.h"

#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QWindow>

#include "ui/kit/kit.h"
#include "ui/kit/skin_attributes.h"

namespace kvx::ui::kit {

bool StartCaptionDrag(QWidget* window, const QMouseEvent* event, int captionHeight) {
  if (event->button() != Qt::LeftButton || event->position().y() >= captionHeight) return false;
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return false;
  handle->startSystemMove();
  return true;
}

namespace {

void Repolish(QWidget* control) {
  const bool fixed = control->minimumSize() == control->maximumSize();
  const QSize size = control->minimumSize();
  control->style()->unpolish(control);
  control->style()->polish(control);
  if (fixed) control->setFixedSize(size);
  control->update();
}

}  // namespace

void SetText(QWidget* control, const QString& text) {
  if (control == nullptr) return;
  control->setProperty(kTextIdProperty, QVariant());
  SetWidgetText(control, text);
}

void SetTextId(QWidget* control, const std::string& text_id) {
  if (control == nullptr) return;
  control->setProperty(kTextIdProperty, QString::fromStdString(text_id));
  SetWidgetText(control, QString::fromStdString(Kit::Get().Text(text_id)));
}

std::string TextIdOf(const QWidget* control) {
  return control == nullptr ? std::string()
                            : control->property(kTextIdProperty).toString().toStdString();
}

void SetToolTipId(QWidget* control, const std::string& text_id) {
  if (control == nullptr) return;
  control->setProperty(kToolTipIdProperty, QString::fromStdString(text_id));
  control->setToolTip(QString::fromStdString(Kit::Get().Text(text_id)));
}

void SetClass(QWidget* control, const char* style_class) {
  if (control == nullptr) return;
  control->setProperty(kClassProperty, QString::fromLatin1(style_class));
  Repolish(control);
}

void SetTextColor(QWidget* control, const char* color_name) {
  if (control == nullptr) return;
  control->setProperty(kTextColorProperty, QString::fromLatin1(color_name));
  Repolish(control);
}

bool SelectPage(QWidget* tab_box, int index) {
  if (auto* stack = qobject_cast<QStackedWidget*>(tab_box)) {
    if (index < 0 || index >= stack->count()) return false;
    stack->setCurrentIndex(index);
    return true;
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(tab_box)) {
    if (index < 0 || index >= tabs->count()) return false;
    tabs->setCurrentIndex(index);
    return true;
  }
  return false;
}

int CurrentPage(const QWidget* tab_box) {
  if (const auto* stack = qobject_cast<const QStackedWidget*>(tab_box))
    return stack->currentIndex();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(tab_box)) return tabs->currentIndex();
  return -1;
}

QTimer* StartTimer(QObject* owner, int interval_ms, bool repeat, std::function<void()> tick) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(!repeat);
  QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
  timer->start(interval_ms);
  return timer;
}

}  // namespace kvx::ui::kit
