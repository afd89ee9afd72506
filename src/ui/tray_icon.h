// The notification-area icon of the main window with its two menu items
// ("open" sends the show-window message, "exit" the exit message), and the
// balloon another process asks for with a copy-data message.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kvx::ui {

// The copy-data block: UTF-16 fields of fixed size, each zero-terminated.
struct TrayBalloon {
  QString title;            // 64 characters at byte 0
  QString text;             // 256 characters at byte 128
  QString soundFile;        // 1024 characters at byte 640
  int64_t flashWindow = 0;  // 8 bytes at byte 2688
};
inline constexpr size_t kTrayBalloonBytes = 2696;

// False when the block is too short to hold the fields.
bool ParseTrayBalloon(const std::string& block, TrayBalloon* out);

class TrayIcon : public QObject {
 public:
  // `send` delivers a message number to the main window.
  TrayIcon(QWidget* window, const QIcon& icon, std::function<void(uint32_t)> send);
  ~TrayIcon() override;

  // Re-reads the item texts (after a language switch).
  void RefreshTexts();
  // Menu item id (a message number) -> its text.
  const std::map<uint32_t, QString>& items() const { return items_; }
  // A menu item was chosen.
  void Choose(uint32_t id);
  // Whether a notification area shows the icon.
  bool visible() const;
  // Shows the balloon as the tray's message, or as a desktop notification
  // where there is no tray. The window is then marked as wanting
  // attention. False when nothing could show it.
  bool ShowBalloon(const TrayBalloon& balloon);
  QMenu* menu() const { return menu_.get(); }

 private:
  QPointer<QWidget> window_;
  std::function<void(uint32_t)> send_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::map<uint32_t, QString> items_;
};

}  // namespace kvx::ui
