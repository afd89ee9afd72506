#include "ui/predlc_panel.h"

#include <QStackedWidget>
#include <QTimer>

#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

// The worker tells the game itself along with two of its page messages:
// downloading starts (2, 1) and held back by a run (-1, -1).
int StatusSentWithPage(int64_t page, int64_t code) {
  if (page == PreDlcPanel::kPageProgress && code == 1) return kPreDlcDownloading;
  if (page == update::kPreDownloadPageKept && code == -1) return kPreDlcPaused;
  return -1;
}
}  // namespace

PreDlcPanel::PreDlcPanel(MainForm& form, QStackedWidget* box, PreDlcEnv env)
    : form_(form), box_(box), env_(std::move(env)) {
  if (box_ != nullptr) {
    // The progress page's beat (title animation, popup): a timer of the
    // panel that runs only while that page shows, so an idle window sleeps.
    tick_ = new QTimer(box_);
    tick_->setObjectName(QStringLiteral("predlc_tick"));
    tick_->setInterval(kProgressTick);
    QObject::connect(tick_, &QTimer::timeout, box_, [this] { OnMessage(LM_PREDLC_TICK, 0, 0); });
  }
  Select(box == nullptr ? kPageNone : box->currentIndex());
}

PreDlcPanel::~PreDlcPanel() {
  delete tick_.data();
  for (PreDlcPage* page : pages_) page->Forget();
}

int PreDlcPanel::currentIndex() const { return box_ == nullptr ? -1 : box_->currentIndex(); }

PreDlcPage* PreDlcPanel::Current() {
  const int index = currentIndex();
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}

void PreDlcPanel::Select(int index) {
  if (box_ == nullptr) return;
  QWidget* widget = form_.ShowPage(box_, index);
  PreDlcPage* page = pages_[static_cast<size_t>(index)];
  if (widget != nullptr && !page->initialized()) page->Initialize(widget);
  if (tick_ == nullptr) return;
  if (ProgressCurrent()) {
    if (!tick_->isActive()) tick_->start();
  } else {
    tick_->stop();
    progress_.ClosePopup();
  }
}

// Replies to the game go out from the worker, like every message to it.
void PreDlcPanel::Reply(uint32_t message, int64_t wParam, int64_t lParam) {
  env_.controller.TellGameWindows(message, wParam, lParam);
}

void PreDlcPanel::OnPageMessage(int64_t page, int64_t code) {
  if (page >= kPageNone && page <= kPageFinish) Select(static_cast<int>(page));
  if (PreDlcPage* current = Current()) current->Refresh(static_cast<int>(code));
  const int sent = StatusSentWithPage(page, code);
  if (sent >= 0) gameHeard_ = sent;
  TellGame();
}

void PreDlcPanel::TellGame() {
  PreDlcPage* current = Current();
  const int status = current == nullptr ? kPreDlcNone : current->Answer();
  if (status == gameHeard_) return;
  gameHeard_ = status;
  env_.SendGameState(status);
}

// While the machine downloads, the engine's figures are the pre-download's.
bool PreDlcPanel::OnDownloadMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  if (env_.services.context.preDownload.stage != update::kStageDownload) return false;
  if (!ProgressCurrent()) return true;
  if (message == LM_DOWNLOAD_SPEED) {
    progress_.OnSpeed(wParam, lParam);
  } else if (message == LM_DOWNLOAD_PROGRESS) {
    progress_.OnProgress(wParam, lParam);
  } else {
    progress_.OnPaused(lParam == 1);
    gameHeard_ = lParam == 1 ? kPreDlcPaused : kPreDlcDownloading;
  }
  return true;
}

bool PreDlcPanel::OnMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  switch (message) {
    case LM_PREDLC_PAGE:
      OnPageMessage(wParam, lParam);
      return true;
    case LM_PREDLC_TICK:
      if (ProgressCurrent()) {
        progress_.Tick();
      } else {
        progress_.ClosePopup();
      }
      return true;
    case LM_LANGUAGE_CHANGED:
      if (PreDlcPage* current = Current()) current->Refresh(PreDlcPage::kLanguageChanged);
      return false;  // the window refreshes its own texts too
    case LM_DOWNLOAD_SPEED:
    case LM_DOWNLOAD_PROGRESS:
    case LM_DOWNLOAD_PAUSED:
      return OnDownloadMessage(message, wParam, lParam);
    case LM_GAME_PREDLC_REQUEST: {
      PreDlcPage* current = Current();
      Reply(LM_GAME_PREDLC_STATE, 0, current == nullptr ? kPreDlcNone : current->Answer());
      return true;
    }
    case LM_GAME_PREDLC_SIZE_QUERY:
      if (ProgressCurrent()) {
        Reply(LM_GAME_PREDLC_SIZE, progress_.total(), progress_.done());
      } else {
        Reply(LM_GAME_PREDLC_SIZE, 0, 0);
      }
      return true;
    case LM_GAME_PREDLC_SPEED_QUERY:
      if (ProgressCurrent() && !progress_.Standing()) {
        Reply(LM_GAME_PREDLC_SPEED, progress_.remaining(), progress_.speed());
      } else {
        Reply(LM_GAME_PREDLC_SPEED, 0, 0);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace kvx::ui
