/*
 * Shows a running pre-download: title, percentage, bar, pause button and a popup with the detailed
 * figures. The engine's events set the mode and the stored figures, and the widgets are drawn from
 * those. Size, time and speed are kept as texts even while no popup is open, so that a new one can
 * be filled at once. The displayed state comes from Standing, which joins this page's mode with
 * the engine's own state, while a click just sends a request and waits for the engine's answer.
 */
#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>

#include "base/thread_registry.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/predlc_pages.h"
#include "ui/predlc_popup.h"
#include "ui/size_format.h"
#include "update/engine_kinds.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

// Strips leading spaces: "  1.50GB" becomes "1.50GB", and a text of spaces alone becomes empty.
std::string Unpadded(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

// The popup is a child of the main window, not of this page, so it would otherwise outlive the
// page.
PreDlcProgressPage::~PreDlcProgressPage() { ClosePopup(); }

PreDlcPopupForm* PreDlcProgressPage::popup() const { return popup_.data(); }

void PreDlcProgressPage::Initialize(QWidget* page) {
  PreDlcPage::Initialize(page);
  kit::SetTextId(kit::FindControl(page, "text_title"), "STRING_CHECK_ASSET");
  kit::SetText(kit::FindControl(page, "text_info"), QString());
  if (auto* bar = kit::FindControl<QProgressBar>(page, "progress")) bar->setValue(0);
  button_ = kit::FindControl(page, "btn_download_ctrl");
  if (auto* button = qobject_cast<QAbstractButton*>(button_)) {
    connect(button, &QAbstractButton::clicked, this, [this] { Click(); });
  }
  if (QWidget* hint = kit::FindControl(page, "box_hint")) hint->installEventFilter(this);
}

void PreDlcProgressPage::Forget() {
  // Closing comes first, while the popup pointer is still held; the button pointer is dropped
  // because the button belongs to the page being forgotten.
  ClosePopup();
  sizeText_.clear();
  timeText_.clear();
  speedText_.clear();
  total_ = done_ = remaining_ = speed_ = 0;
  step_ = 0;
  button_ = nullptr;
  PreDlcPage::Forget();
}

// True for any one of three reasons: a main run is in the way, the engine reports a pause, or this
// page's own mode is negative.
bool PreDlcProgressPage::Standing() const {
  return env_.Blocking() || env_.engine.Current().paused || mode_ < 0;
}

int PreDlcProgressPage::Answer() const { return Standing() ? kPreDlcPaused : kPreDlcDownloading; }

void PreDlcProgressPage::ResetTexts() {
  speedText_ = "0KB/S";
  timeText_ = "--:--:--";
  if (popup_ != nullptr) {
    popup_->SetSpeedText(speedText_);
    popup_->SetTimeText(timeText_);
  }
}

void PreDlcProgressPage::SetButtonClass(const char* styleClass) {
  if (button_ != nullptr) kit::SetClass(button_, styleClass);
}

void PreDlcProgressPage::ShowTitle(bool paused) {
  const char* id = paused       ? "STRING_PREDLC_PAUSE"
                   : mode_ != 0 ? "STRING_PREDLC_DOWNLOAD"
                                : "STRING_CHECK_ASSET";
  kit::SetTextId(kit::FindControl(page_, "text_title"), id);
}

// Code -1 means held back and sets both modes to -1; kLanguageChanged keeps the mode and redraws;
// any other code becomes the mode itself, so 1 stands for downloading.
void PreDlcProgressPage::Refresh(int code) {
  if (page_ == nullptr) return;
  if (code == -1) {
    ResetTexts();
    mode_ = savedMode_ = -1;
  } else if (code == kLanguageChanged) {
    // The percentage is written again because the place of its sign depends on the language.
    ShowPercent();
  } else {
    mode_ = savedMode_ = code;
  }
  // A language change is no answer from the engine, so a button waiting for one after a click
  // stays disabled.
  if (code != kLanguageChanged && button_ != nullptr) button_->setEnabled(true);
  const bool standing = Standing();
  SetButtonClass(standing ? "btn_continue_predlc" : "btn_pause_predlc");
  ShowTitle(standing);
}

void PreDlcProgressPage::Click() {
  if (env_.Blocking()) {
    env_.ShowOccupied();
    return;
  }
  // Enabled again when the engine answers (pause change or a new page).
  if (button_ != nullptr) button_->setEnabled(false);
  context::LauncherContext& context = env_.services.context;
  // In the download stage there is a transfer to pause or resume. In any other stage the click
  // asks for a start, after the mark of a pause by the user is cleared.
  if (context.preDownload.stage == update::kStageDownload) {
    env_.controller.TogglePause();
    return;
  }
  env_.controller.SetPreDownloadPausedByUser(false);
  env_.StartPreDownload();
}

void PreDlcProgressPage::OnSpeed(int64_t remaining, int64_t speed) {
  remaining_ = remaining;
  speed_ = speed;
  timeText_ = FormatDuration(remaining);
  // A negative speed would turn into a huge number in the unsigned conversion, so it is shown as
  // 0.
  speedText_ = FormatSpeed(static_cast<uint64_t>(std::max<int64_t>(speed, 0)));
  if (popup_ != nullptr) {
    popup_->SetTimeText(timeText_);
    popup_->SetSpeedText(speedText_);
  }
}

void PreDlcProgressPage::OnProgress(int64_t total, int64_t done) {
  // A report with more done than the total is dropped whole, so the earlier figures stay and the
  // percentage cannot pass 100.
  if (total < done) return;
  total_ = total;
  done_ = done;
  // The figures' padding would show as gaps inside the parentheses.
  const std::string doneText =
      Unpadded(FormatSize(static_cast<uint64_t>(std::max<int64_t>(done, 0))));
  const std::string totalText =
      Unpadded(FormatSize(static_cast<uint64_t>(std::max<int64_t>(total, 0))));
  char text[160];
  std::snprintf(text, sizeof text, "(%s/%s)", doneText.c_str(), totalText.c_str());
  sizeText_ = text;
  if (auto* bar = kit::FindControl<QProgressBar>(page_, "progress")) {
    // Multiplying first keeps the integer division useful: 50 of 200 gives 5000 / 200 = 25, while
    // 50 / 200 would be 0. A total of 0 counts as complete.
    bar->setValue(total < 1 ? 100 : static_cast<int>(done * 100 / total));
  }
  ShowPercent();
  if (popup_ != nullptr) popup_->SetSizeText(sizeText_);
}

void PreDlcProgressPage::ShowPercent() {
  // Before the first usable total there is nothing to divide by, and the text stays as it is.
  if (page_ == nullptr || total_ <= 0) return;
  const int percent = static_cast<int>(done_ * 100 / total_);
  // Turkish writes the sign before the figure.
  const bool turkish = kit::Kit::Get().language() == "tr";
  QWidget* info = kit::FindControl(page_, "text_info");
  // For 45 the first pattern gives "%45" and the second "45%"; arg() replaces just the "%1" part,
  // and the other sign stays as text.
  kit::SetText(info,
               turkish ? QStringLiteral("%%1").arg(percent) : QStringLiteral("%1%").arg(percent));
  // A figure alone reads left to right and would stand at the left edge of
  // a right-to-left panel; it belongs under the title.
  if (auto* label = qobject_cast<QLabel*>(info); label != nullptr && label->isRightToLeft()) {
    // AlignAbsolute stops Qt from mirroring the alignment, so right means the right-hand side
    // here.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  }
}

void PreDlcProgressPage::OnPaused(bool paused) {
  env_.controller.SetPreDownloadPausedByUser(paused);
  if (button_ != nullptr) button_->setEnabled(true);
  if (paused) {
    SetButtonClass("btn_continue_predlc");
    // Saved before mode_ is overwritten: pausing in mode 1 stores 1 and sets -1, and resuming puts
    // 1 back, so the title again tells downloading from checking.
    savedMode_ = mode_;
    mode_ = -1;
    ShowTitle(true);
    ResetTexts();
    env_.SendGameState(kPreDlcPaused);
  } else {
    SetButtonClass("btn_pause_predlc");
    mode_ = savedMode_;
    ShowTitle(false);
    env_.SendGameState(kPreDlcDownloading);
  }
}

void PreDlcProgressPage::Tick() {
  // While the download stands the title set by ShowTitle must remain, so no dots are added.
  if (page_ == nullptr || env_.Blocking() || env_.engine.Current().paused || mode_ < 0) return;
  // Runs through 0, 1, 2, 3 and back to 0, which gives the title none to three trailing dots.
  step_ = (step_ + 1) % 4;
  const std::string& title =
      kit::Kit::Get().Text(mode_ != 0 ? "STRING_PREDLC_DOWNLOAD" : "STRING_CHECK_ASSET");
  kit::SetText(kit::FindControl(page_, "text_title"),
               QString::fromStdString(title + std::string(static_cast<size_t>(step_), '.')));
}

void PreDlcProgressPage::OpenPopup() {
  if (popup_ != nullptr || page_ == nullptr) return;
  popup_ = PreDlcPopupForm::Open(env_.mainWindow, env_.panel);
  if (popup_ == nullptr) return;
  // Replaces the placeholder values of a new popup with the latest figures, rather than waiting
  // for the next engine event.
  popup_->SetSizeText(sizeText_);
  popup_->SetTimeText(timeText_);
  popup_->SetSpeedText(speedText_);
}

void PreDlcProgressPage::ClosePopup() {
  if (popup_ == nullptr) return;
  PreDlcPopupForm* open = popup_.data();
  // Cleared before closing, since a window deleted on close lives on until the event loop removes
  // it. Until then the pointer would still be set and OpenPopup would refuse to open a new one.
  popup_ = nullptr;
  open->Close();
}

bool PreDlcProgressPage::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      OpenPopup();
      break;
    case QEvent::Leave:
      ClosePopup();
      break;
    case QEvent::MouseButtonRelease:
      // A release anywhere in the box acts as the button, unless that is disabled because an
      // earlier click is still unanswered.
      if (button_ != nullptr && button_->isEnabled()) Click();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace kvx::ui
