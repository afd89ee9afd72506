/*
 * Sets texts, tooltips, style properties and pages on the kit's widgets, and starts timers for
 * them. A text id is kept as a property beside the text it resolves to, so that TextIdOf can
 * return it later. Style class and text colour are properties as well, and take effect through
 * Repolish. The setters ignore a null control.
 */
#include "ui/kit/controls.h"

#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QWindow>

#include "ui/kit/kit.h"
#include "ui/kit/skin_attributes.h"

namespace kvx::ui::kit {

bool StartCaptionDrag(QWidget* window, const QMouseEvent* event, int captionHeight) {
  // The caption ends just above captionHeight: with 40, a left press at y 39 starts a move and one
  // at 40 does not.
  if (event->button() != Qt::LeftButton || event->position().y() >= captionHeight) return false;
  // Qt gives a window handle only to a native widget, so `window` should be a top-level window
  // that has already been created.
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return false;
  handle->startSystemMove();
  return true;
}

namespace {

void Repolish(QWidget* control) {
  // Read before the style is reapplied, since a style sheet can change the size limits. A control
  // with equal limits, say 120x40, counts as fixed and gets that size back; others keep what the
  // style gives them.
  const bool fixed = control->minimumSize() == control->maximumSize();
  const QSize size = control->minimumSize();
  // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the style is
  // taken off and applied again.
  control->style()->unpolish(control);
  control->style()->polish(control);
  if (fixed) control->setFixedSize(size);
  control->update();
}

}  // namespace

void SetText(QWidget* control, const QString& text) {
  if (control == nullptr) return;
  // An invalid QVariant removes the property, so TextIdOf returns an empty id for a control with
  // literal text.
  control->setProperty(kTextIdProperty, QVariant());
  SetWidgetText(control, text);
}

void SetTextId(QWidget* control, const std::string& textId) {
  if (control == nullptr) return;
  control->setProperty(kTextIdProperty, QString::fromStdString(textId));
  SetWidgetText(control, QString::fromStdString(Kit::Get().Text(textId)));
}

std::string TextIdOf(const QWidget* control) {
  return control == nullptr ? std::string()
                            : control->property(kTextIdProperty).toString().toStdString();
}

void SetToolTipId(QWidget* control, const std::string& textId) {
  if (control == nullptr) return;
  control->setProperty(kToolTipIdProperty, QString::fromStdString(textId));
  control->setToolTip(QString::fromStdString(Kit::Get().Text(textId)));
}

void SetClass(QWidget* control, const char* styleClass) {
  if (control == nullptr) return;
  control->setProperty(kClassProperty, QString::fromLatin1(styleClass));
  Repolish(control);
}

void SetTextColor(QWidget* control, const char* colorName) {
  if (control == nullptr) return;
  control->setProperty(kTextColorProperty, QString::fromLatin1(colorName));
  Repolish(control);
}

bool SelectPage(QWidget* tabBox, int index) {
  if (auto* stack = qobject_cast<QStackedWidget*>(tabBox)) {
    // An index out of range is refused and the current page stays.
    if (index < 0 || index >= stack->count()) return false;
    stack->setCurrentIndex(index);
    return true;
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(tabBox)) {
    if (index < 0 || index >= tabs->count()) return false;
    tabs->setCurrentIndex(index);
    return true;
  }
  // Reached for a widget of another type and for null, as qobject_cast gives null for both.
  return false;
}

int CurrentPage(const QWidget* tabBox) {
  if (const auto* stack = qobject_cast<const QStackedWidget*>(tabBox)) return stack->currentIndex();
  if (const auto* tabs = qobject_cast<const QTabWidget*>(tabBox)) return tabs->currentIndex();
  // An empty tab box reports -1 as well, so the value does not tell the two cases apart.
  return -1;
}

QTimer* StartTimer(QObject* owner, int intervalMs, bool repeat, std::function<void()> tick) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(!repeat);
  // The timer is both the owner's child and the connection's context, so deleting the owner ends
  // the ticks. What `tick` captures must live as long as the owner or until the timer is stopped.
  // A single-shot timer is not deleted after it fires.
  QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
  timer->start(intervalMs);
  return timer;
}

}  // namespace kvx::ui::kit
