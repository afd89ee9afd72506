/*
 * Connects the engine's pre-download events, the four pages and the game. A page event selects a
 * page, refreshes it with the event's code and then tells the game if the status changed. Speed,
 * progress and pause events go to the progress page while it is showing. Questions from the game
 * are answered from the current page's state. gameHeard_ ties the paths together: it records what
 * the game was last told, including messages sent elsewhere, so the same status is not repeated.
 */
#include "ui/predlc_panel.h"

#include <QStackedWidget>
#include <QTimer>

#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

namespace {

// The worker tells the game itself along with two of its page changes:
// downloading starts (progress, 1) and held back by a run (kept, -1).
int StatusSentWithPage(update::PreDownloadPage page, int32_t code) {
  if (page == PreDlcPanel::kPageProgress && code == 1) return kPreDlcDownloading;
  if (page == update::kPreDownloadPageKept && code == -1) return kPreDlcPaused;
  // No status is negative, so -1 can mean that nothing was sent along with this page change.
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
    // The box is the timer's parent and the connection's context, so both end with it; tick_ is a
    // guarded pointer for that reason.
    QObject::connect(tick_, &QTimer::timeout, box_, [this] { OnTick(); });
  }
  // Runs the page already showing through the normal selection, so that it is initialized and the
  // timer gets its proper state.
  Select(box == nullptr ? kPageNone : box->currentIndex());
}

PreDlcPanel::~PreDlcPanel() {
  // The timer belongs to the box, which may outlive the panel, and its handler captures the panel.
  // It goes first so that no beat reaches a destroyed object.
  delete tick_.data();
  // The pages are members and still alive here; forgetting makes them drop their page pointer, and
  // the progress page closes its popup.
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
  // Binding waits until a page is first shown. The check keeps later visits from connecting the
  // button's signal twice, which would make one click count as two.
  if (widget != nullptr && !page->initialized()) page->Initialize(widget);
  if (tick_ == nullptr) return;
  if (ProgressCurrent()) {
    if (!tick_->isActive()) tick_->start();
  } else {
    tick_->stop();
    // The popup is a window of its own and would stay on screen after its page was left.
    progress_.ClosePopup();
  }
}

// Replies to the game go out from the worker, like every message to it.
void PreDlcPanel::Reply(uint32_t message, int64_t wParam, int64_t lParam) {
  env_.controller.TellGameWindows(message, wParam, lParam);
}

void PreDlcPanel::OnPageChanged(const context::PreDownloadPageChanged& change) {
  // A page value outside this range leaves the selection alone, but the page on show is still
  // refreshed with the code.
  if (change.page >= kPageNone && change.page <= kPageFinish) Select(change.page);
  if (PreDlcPage* current = Current()) current->Refresh(change.code);
  const int sent = StatusSentWithPage(change.page, change.code);
  // Has to precede TellGame. For the progress page with code 1 this records 3; if the page then
  // answers 3 as well, nothing more is sent, and if it stands still and answers 2, that is sent.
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

void PreDlcPanel::Observe(EngineModel& model) {
  QObject::connect(
      &model, &EngineModel::preDownloadPageChanged, &model,
      [this](const context::PreDownloadPageChanged& change) { OnPageChanged(change); });
  QObject::connect(&model, &EngineModel::languageChanged, &model, [this] { OnLanguageChanged(); });
  // The pre-download's own figures; the window's download page takes the
  // update's.
  QObject::connect(&model, &EngineModel::downloadSpeed, &model,
                   [this](const context::DownloadSpeed& speed) {
                     // Figures of a main update run, or ones arriving while another page shows,
                     // are dropped here.
                     if (!TakesFigures(speed.run)) return;
                     progress_.OnSpeed(speed.remainingSeconds, speed.bytesPerSecond);
                   });
  QObject::connect(&model, &EngineModel::downloadProgress, &model,
                   [this](const context::DownloadProgress& progress) {
                     if (!TakesFigures(progress.run)) return;
                     progress_.OnProgress(progress.totalBytes, progress.doneBytes);
                   });
  QObject::connect(&model, &EngineModel::downloadPaused, &model,
                   [this](const context::DownloadPaused& paused) {
                     if (!TakesFigures(paused.run)) return;
                     progress_.OnPaused(paused.paused);
                     // OnPaused has just sent this status itself, so it is recorded without going
                     // through TellGame.
                     gameHeard_ = paused.paused ? kPreDlcPaused : kPreDlcDownloading;
                   });
}

void PreDlcPanel::OnTick() {
  if (ProgressCurrent()) {
    progress_.Tick();
  } else {
    progress_.ClosePopup();
  }
}

void PreDlcPanel::OnLanguageChanged() {
  // Refreshes the page on show with a code of its own, so the progress page can tell a new
  // language from a change of state.
  if (PreDlcPage* current = Current()) current->Refresh(PreDlcPage::kLanguageChanged);
}

bool PreDlcPanel::OnProcessMessage(uint32_t message, int64_t, int64_t) {
  switch (message) {
    case LM_GAME_PREDLC_REQUEST: {
      PreDlcPage* current = Current();
      // A direct question is always answered, even when the status equals gameHeard_, and the
      // record is left as it was.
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
      // The last speed is still stored while the download stands, so Standing is asked first and
      // the game gets zeros instead.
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
