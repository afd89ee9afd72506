// What the windows do with their controls: find by name, set text or text
// id, switch a style class or text colour, select a tab page, run a timer.
// Enabling and showing are QWidget's own setEnabled and setVisible.
#pragma once

#include <QMouseEvent>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace kvx::ui::kit {

// The control named `name` at or below `root`, of type T; null when there
// is none (a layout without it leaves that feature out).
template <class T = QWidget>
T* FindControl(QWidget* root, const char* name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == QLatin1String(name)) {
    if (T* self = qobject_cast<T*>(root)) return self;
  }
  return root->findChild<T*>(QString::fromLatin1(name));
}

// A frameless window moves with the mouse when pressed in its caption band
// (the top `captionHeight` pixels); true when the press was taken for that.
bool StartCaptionDrag(QWidget* window, const QMouseEvent* event, int captionHeight);

// Plain text; the control then keeps it across language switches.
void SetText(QWidget* control, const QString& text);
// The language string of `text_id`, again after every language switch.
void SetTextId(QWidget* control, const std::string& textId);
std::string TextIdOf(const QWidget* control);
void SetToolTipId(QWidget* control, const std::string& textId);

// Replaces the style class (global.qss selects on it) and re-polishes the
// control; a fixed size stays as it was.
void SetClass(QWidget* control, const char* styleClass);
// A named colour of global.xml for the control's text ("red", "graya2").
void SetTextColor(QWidget* control, const char* colorName);

// Shows page `index` of a tab box (QStackedWidget or QTabWidget). False when
// `tab_box` is not one or has no such page.
bool SelectPage(QWidget* tabBox, int index);
int CurrentPage(const QWidget* tabBox);

// A timer owned by `owner` (stopped and deleted with it) that calls `tick`
// every `interval_ms`, or once when `repeat` is false.
QTimer* StartTimer(QObject* owner, int intervalMs, bool repeat, std::function<void()> tick);

}  // namespace kvx::ui::kit
