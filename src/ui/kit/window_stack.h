// The open launcher windows in the order they opened. A window that joins is
// sent the "window on top" message (LM_WINDOW_ON_TOP) at once; when one
// leaves, the most recent remaining window is sent it. The main window uses
// it to apply a language change as soon as the settings window has closed.
#pragma once

#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace kvx::ui::kit {

// A window message delivered inside the process: the number of the
// launcher's message table and its two values.
class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t message, int64_t wParam, int64_t lParam)
      : QEvent(Type()), message_(message), wParam_(wParam), lParam_(lParam) {}

  static QEvent::Type Type();

  uint32_t message() const { return message_; }
  int64_t wParam() const { return wParam_; }
  int64_t lParam() const { return lParam_; }

 private:
  uint32_t message_;
  int64_t wParam_;
  int64_t lParam_;
};

// Delivers `message` to `window` synchronously; the window handles it in
// its event() override.
void SendWindowMessage(QWidget* window, uint32_t message, int64_t wParam = 0, int64_t lParam = 0);

class WindowStack {
 public:
  // Appends `window` and sends it the on-top message. A window that is
  // destroyed leaves by itself.
  void Add(QWidget* window);
  // Removes `window`; the last remaining window is then sent the on-top
  // message.
  void Remove(QWidget* window);
  void Clear() { windows_.clear(); }

  const std::vector<QWidget*>& windows() const { return windows_; }
  bool Contains(const QWidget* window) const;

 private:
  std::vector<QWidget*> windows_;
};

}  // namespace kvx::ui::kit
