#include "ui/modal_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "base/thread_registry.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"

namespace kvx::ui {

namespace {
QPointer<QWidget> defaultOwner;
// The top strip of a frameless window that moves it.
constexpr int kCaptionHeight = 48;
}  // namespace

QWidget* DefaultOwner() { return defaultOwner.data(); }
void SetDefaultOwner(QWidget* window) { defaultOwner = window; }

int64_t WindowHandle(const QWidget* window) { return reinterpret_cast<int64_t>(window); }

// Only compares handles with the windows that exist, so a handle of a
// window that is gone is never followed.
QWidget* OpenWindowOfHandle(int64_t handle) {
  if (handle == 0) return nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (WindowHandle(window) == handle && window->isVisible()) return window;
  }
  return nullptr;
}

ModalDialog::ModalDialog(QWidget* owner, const char* className)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), owner_(owner) {
  setObjectName(QString::fromLatin1(className));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
}

ModalDialog::~ModalDialog() = default;

bool ModalDialog::LoadSkin(const std::string& layout, std::string* error) {
  if (kit::Kit::Get().LoadLayout(layout, this, error) == nullptr) return false;
  ConnectButtons(this);
  return true;
}

void ModalDialog::ConnectButtons(QWidget* root) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    const QString name = button->objectName();
    connect(button, &QAbstractButton::clicked, this, [this, name] { OnClicked(name); });
  }
}

void ModalDialog::ShowModal() {
  adjustSize();
  QRect area;
  if (owner_ != nullptr && owner_->isVisible()) {
    area = owner_->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - rect().center());
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();
  kit::Kit::Get().windows().Add(this);
}

void ModalDialog::Click(const QString& buttonName) {
  if (auto* button = findChild<QAbstractButton*>(buttonName)) button->click();
}

void ModalDialog::FinishWith(std::function<void()> deliver) {
  if (finishing_) return;
  finishing_ = true;
  kit::Kit::Get().windows().Remove(this);
  if (owner_ != nullptr) owner_->activateWindow();
  close();
  if (deliver) base::PostTask(base::kUiThreadId, std::move(deliver));
}

void ModalDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    OnEscape();
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnReturn();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void ModalDialog::closeEvent(QCloseEvent* event) {
  // The window manager (or the main window hiding) asks: the dialog decides
  // what that means. Its own close() from inside this event does nothing,
  // so the event itself closes the window once the dialog has finished.
  if (!finishing_) OnSystemClose();
  if (finishing_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
  if (kit::StartCaptionDrag(this, event, kCaptionHeight)) return;
  QWidget::mousePressEvent(event);
}

}  // namespace kvx::ui
