#include "ui/predlc_popup.h"

#include <algorithm>

#include "ui/kit/controls.h"
#include "ui/kit/kit.h"

namespace kvx::ui {

namespace {
// The gap between the popup and the window's edge and the panel's top.
constexpr int kGap = 5;
}  // namespace

QPoint PreDlcPopupPosition(const QRect& window, int panelTop, const QSize& popup) {
  // Qt coordinates are already scaled for the display, so the gap is too.
  const int right = window.x() + window.width() - kGap;
  const int bottom = panelTop - kGap;
  return QPoint(std::max(0, right - popup.width()), std::max(0, bottom - popup.height()));
}

PreDlcPopupForm::PreDlcPopupForm(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), owner_(owner) {
  setObjectName(QStringLiteral("PreDlcPopupForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The panel's rounded corners show what lies beneath.
  setAttribute(Qt::WA_TranslucentBackground);
}

PreDlcPopupForm* PreDlcPopupForm::Open(QWidget* mainWindow, QWidget* panel) {
  if (mainWindow == nullptr || panel == nullptr) return nullptr;
  auto* popup = new PreDlcPopupForm(mainWindow);
  std::string error;
  if (!popup->Build(&error)) {
    delete popup;
    return nullptr;
  }
  popup->adjustSize();
  const int panelTop = panel->mapToGlobal(QPoint(0, 0)).y();
  popup->move(PreDlcPopupPosition(mainWindow->geometry(), panelTop, popup->size()));
  popup->show();
  return popup;
}

bool PreDlcPopupForm::Build(std::string* error) {
  if (kit::Kit::Get().LoadLayout("predlc/popup_skin.xml", this, error) == nullptr) return false;
  SetSizeText("(0.00GB/0.00GB)");
  SetTimeText("00:00:00");
  SetSpeedText("0.00MB/S");
  return true;
}

void PreDlcPopupForm::SetSizeText(const std::string& text) {
  kit::SetText(kit::FindControl(this, "text_dlc_size"), QString::fromStdString(text));
}

void PreDlcPopupForm::SetTimeText(const std::string& text) {
  kit::SetText(kit::FindControl(this, "text_dlc_time"), QString::fromStdString(text));
}

void PreDlcPopupForm::SetSpeedText(const std::string& text) {
  kit::SetText(kit::FindControl(this, "text_dlc_speed"), QString::fromStdString(text));
}

void PreDlcPopupForm::Close() {
  // The focus never left the owner; it is handed back all the same in case
  // the window manager moved it.
  if (owner_ != nullptr && owner_->isVisible()) owner_->activateWindow();
  close();
}

}  // namespace kvx::ui
