// The small window over the pre-download panel while the mouse rests on the
// progress page: downloaded size, remaining time and speed. It never takes
// the focus from the main window.
#pragma once

#include <QWidget>
#include <string>

namespace kvx::ui {

class PreDlcPopupForm : public QWidget {
 public:
  // Opens over `main_window`, its bottom-right corner just left of the
  // window's right edge and just above `panel`. Null when either is missing
  // or the layout does not load.
  static PreDlcPopupForm* Open(QWidget* mainWindow, QWidget* panel);

  void SetSizeText(const std::string& text);
  void SetTimeText(const std::string& text);
  void SetSpeedText(const std::string& text);
  void Close();

 private:
  explicit PreDlcPopupForm(QWidget* owner);
  bool Build(std::string* error);

  QWidget* owner_;
};

// Where the popup's top-left corner goes for a main window `window` and a
// panel whose top is at `panel_top` (screen coordinates); never below 0.
QPoint PreDlcPopupPosition(const QRect& window, int panelTop, const QSize& popup);

}  // namespace kvx::ui
