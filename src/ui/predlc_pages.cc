/*
 * Holds what the pre-download pages share for reaching the engine, and the two simple pages, offer
 * and completed. On the offer page a click either continues an unfinished pre-download at once or
 * asks through a dialog first; both ways disable the button and hand the start to the controller.
 * The next Refresh, which the panel calls on page events, enables the button again.
 */
#include "ui/predlc_pages.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>

#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/predlc_form.h"
#include "update/predownload_folders.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

bool PreDlcEnv::Blocking() const {
  const update::StateKind kind = engine.Current().kind;
  return kind == update::StateKind::kPrepare || kind == update::StateKind::kRequestRemote ||
         kind == update::StateKind::kCheckVersion || kind == update::StateKind::kDownloadFiles ||
         kind == update::StateKind::kApplyUpdate;
}

void PreDlcEnv::SendGameState(int status) const {
  controller.TellGameWindows(LM_GAME_PREDLC_STATE, 0, status);
}

void PreDlcEnv::ShowOccupied() const {
  context::MessageBoxRequest box = context::ErrorNotice("STRING_ERROR_DLC_OCCUPIED");
  services.context.ShowMessageBox(std::move(box));
}

void PreDlcEnv::StartPreDownload() const { controller.StartPreDownload(); }

// ---- offer ---------------------------------------------------------------

void PreDlcOfferPage::Initialize(QWidget* page) {
  // The base stores page_, and Refresh returns early while that is null, so this call has to come
  // first.
  PreDlcPage::Initialize(page);
  button_ = kit::FindControl(page, "btn_download_ctrl");
  if (auto* button = qobject_cast<QAbstractButton*>(button_)) {
    connect(button, &QAbstractButton::clicked, this, [this] { Click(); });
  }
  if (QWidget* hint = kit::FindControl(page, "box_hint")) hint->installEventFilter(this);
  Refresh(0);
}

void PreDlcOfferPage::Refresh(int /*code*/) {
  if (page_ == nullptr) return;
  // Read afresh at each refresh, so the button and the text agree on whether this is a first start
  // or a continuation.
  const bool unfinished = update::PreDownloadUnfinished(env_.services.context);
  if (button_ != nullptr) {
    button_->setEnabled(true);
    kit::SetClass(button_, unfinished ? "btn_continue_predlc" : "btn_download_predlc");
  }
  kit::SetTextId(kit::FindControl(page_, "text_info"),
                 unfinished ? "STRING_PREDLC_CONTINUE" : "STRING_PREDLC_BEFORE");
}

// A click in the box counts as one on its button, unless the button is
// disabled (a start is already under way).
bool PreDlcOfferPage::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && button_ != nullptr && button_->isEnabled()) {
    Click();
  }
  // The event is watched, not consumed, so the box still handles it as usual.
  return false;
}

// Decides in order: a main run in a blocking state gets the notice, an unfinished pre-download
// goes on without a question, and a new one needs the dialog's answer.
void PreDlcOfferPage::Click() {
  if (env_.Blocking()) {
    env_.ShowOccupied();
    return;
  }
  if (update::PreDownloadUnfinished(env_.services.context)) {
    // Disabled before the request goes out, so a second click cannot ask for another start
    // meanwhile.
    if (button_ != nullptr) button_->setEnabled(false);
    env_.StartPreDownload();
    return;
  }
  // The dialog may answer after this page is gone; the guarded pointer is then null and the answer
  // is dropped.
  QPointer<PreDlcOfferPage> self(this);
  ShowBuiltDialog(new PreDlcForm(env_.mainWindow, env_.services.context, [self](int result) {
    if (self != nullptr && result == 1) self->Confirmed();
  }));
}

// The engine may have started a run while the dialog was open.
void PreDlcOfferPage::Confirmed() {
  if (env_.Blocking()) {
    env_.ShowOccupied();
    return;
  }
  if (button_ != nullptr) button_->setEnabled(false);
  env_.StartPreDownload();
  // Reported for a newly confirmed pre-download; the continuing path in Click sends no report.
  telemetry::ReportPreDownloadStarted(env_.reports);
}

// ---- completed -----------------------------------------------------------

void PreDlcFinishPage::Initialize(QWidget* page) {
  PreDlcPage::Initialize(page);
  Refresh(0);
}

void PreDlcFinishPage::Refresh(int /*code*/) {
  if (page_ != nullptr)
    kit::SetTextId(kit::FindControl(page_, "text_info"), "STRING_PREDLC_FINISH");
}

}  // namespace kvx::ui
