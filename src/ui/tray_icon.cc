/*
 * Runs the tray icon with its menu, and decodes and shows balloons. A menu choice passes through
 * Choose() to send_, while a click on the icon calls send_ directly. The menu is built even
 * without a notification area; icon_ then stays null, which visible() tests, and ShowBalloon()
 * turns to notify-send.
 */
#include "ui/tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <cstring>

#include "context/window_messages.h"
#include "platform/platform.h"
#include "ui/kit/kit.h"

namespace kvx::ui {

namespace {

// A zero-terminated UTF-16LE field of `chars` characters at `offset`.
QString Utf16Field(const std::string& block, size_t offset, size_t chars) {
  // Nothing is bounds-checked here: the caller must have checked the block's size. A field without
  // a zero ends after `chars` units.
  std::u16string text;
  for (size_t i = 0; i < chars; ++i) {
    const size_t at = offset + 2 * i;
    // The low byte comes first, so 0x41 0x00 gives "A". Without the unsigned casts, a byte from
    // 0x80 up could be negative and spread its sign bits over the high byte.
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(block[at]) |
                                                static_cast<unsigned char>(block[at + 1]) << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return QString::fromStdU16String(text);
}

QString Text(const char* id) { return QString::fromStdString(kit::Kit::Get().Text(id)); }

}  // namespace

bool ParseTrayBalloon(const std::string& block, TrayBalloon* out) {
  // This one test covers all reads below, since the last field starts at byte 2688 and ends at
  // 2696. On false, `out` is untouched.
  if (block.size() < kTrayBalloonBytes) return false;
  out->title = Utf16Field(block, 0, 64);
  out->text = Utf16Field(block, 128, 256);
  out->soundFile = Utf16Field(block, 640, 1024);
  uint64_t handle = 0;
  // Reads the little-endian number from its highest byte down: 34 12 followed by six zero bytes
  // gives 0x1234.
  for (int i = 7; i >= 0; --i) handle = handle << 8 | static_cast<unsigned char>(block[2688 + i]);
  out->flashWindow = static_cast<int64_t>(handle);
  return true;
}

TrayIcon::TrayIcon(QWidget* window, const QIcon& icon, std::function<void(uint32_t)> send)
    : window_(window), send_(std::move(send)), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("PopMenu"));
  for (uint32_t id : {LM_SHOW_WINDOW, LM_EXIT}) {
    // The actions start without text and carry their message number as data. RefreshTexts() picks
    // the texts by that number, so it has to run after this loop.
    QAction* action = menu_->addAction(QString());
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Choose(id); });
  }
  RefreshTexts();
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    // setContextMenu() does not take ownership. menu_ is declared before icon_, so the icon is
    // destroyed first and never points to a deleted menu.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                send_(LM_SHOW_WINDOW);
              }
            });
    icon_->show();
  }
}

TrayIcon::~TrayIcon() {
  if (icon_ != nullptr) icon_->hide();
}

void TrayIcon::RefreshTexts() {
  items_.clear();
  for (QAction* action : menu_->actions()) {
    const uint32_t id = action->data().toUInt();
    action->setText(Text(id == LM_EXIT ? "STRING_NOTIFYTRAY_EXIT" : "STRING_NOTIFYTRAY_OPEN"));
    items_[id] = action->text();
  }
}

void TrayIcon::Choose(uint32_t id) {
  // items_ is rebuilt from the menu's actions, so an id that is not in the menu sends nothing.
  if (items_.count(id) != 0) send_(id);
}

bool TrayIcon::visible() const { return icon_ != nullptr && icon_->isVisible(); }

bool TrayIcon::ShowBalloon(const TrayBalloon& balloon) {
  bool shown = false;
  if (visible() && QSystemTrayIcon::supportsMessages()) {
    icon_->showMessage(balloon.title, balloon.text, QSystemTrayIcon::Information);
    shown = true;
  } else {
    // No notification area: the desktop's notification service, when its
    // client is installed.
    const QString notify = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (!notify.isEmpty()) {
      shown = platform::StartProcess(
          notify.toStdString(),
          {"--app-name=Launcher", balloon.title.toStdString(), balloon.text.toStdString()},
          std::string());
    }
  }
  // Only the launcher's own window can be marked: the window manager flashes
  // its task bar entry. The sound file has no player here.
  if (shown && window_ != nullptr) QApplication::alert(window_, 0);
  return shown;
}

}  // namespace kvx::ui
