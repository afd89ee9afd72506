#include "ui/modal_dialog.h"

#include <QAbstractButton>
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
QPointer<QWidget> default_owner;
// The top strip of a frameless window that moves it.
constexpr int kCaptionHeight = 48;
}  // namespace

QWidget* DefaultOwner() { return default_owner.data(); }
void SetDefaultOwner(QWidget* window) { default_owner = window; }

ModalDialog::ModalDialog(QWidget* owner, const char* class_name)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), owner_(owner) {
  setObjectName(QString::fromLatin1(class_name));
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

void ModalDialog::Click(const QString& button_name) {
  if (auto* button = findChild<QAbstractButton*>(button_name)) button->click();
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
  // The window manager asks: the dialog decides what that answer means. Its
  // own close() inside this handler is not honoured, so an answer that
  // finishes the dialog accepts this close instead.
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
