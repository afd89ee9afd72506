// The game resources page: the game folder (chosen at once, checked first)
// and the repair.
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>

#include "ui/engine_status.h"
#include "ui/game_folder_check.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/modal_dialog.h"
#include "ui/setting_form.h"
#include "ui/setting_pages.h"
#include "update/prepare_state.h"
#include "update/update_services.h"

namespace kvx::ui {

// Shows the path from the context's settings, connects the two buttons and ends with Refresh, so
// their enabled state is right before the first engine change arrives.
void GameResourcesPage::Bind() {
  context::LauncherContext& context = form_.services().update->context;
  kit::SetToolTipId(kit::FindControl(this, "local_tip"), "STRING_RESOURCE_LOCAL_TIP");
  kit::SetToolTipId(kit::FindControl(this, "repair_tip"), "STRING_RESOURCE_REPAIR_TIP");
  kit::SetText(kit::FindControl(this, "text_game_path"),
               QString::fromStdString(context.settings.gamePath));
  if (auto* find = kit::FindControl<QPushButton>(this, "btn_find_game")) {
    connect(find, &QPushButton::clicked, this, [this] { PickFolder(); });
  }
  if (auto* repair = kit::FindControl<QPushButton>(this, "btn_repair_game")) {
    connect(repair, &QPushButton::clicked, this, [this] { Repair(); });
  }
  Refresh();
}

// Any busy run blocks the repair, but only a run on the game blocks choosing its folder. While the
// engine is busy with another target, the folder button stays enabled and the repair button is
// disabled.
void GameResourcesPage::Refresh() {
  // One snapshot serves both buttons, so they are judged by the same engine state.
  const EngineSnapshot engine = form_.services().engine->Current();
  const bool gameRunWorking = engine.target == update::kGameTarget && engine.Busy();
  if (QWidget* find = kit::FindControl(this, "btn_find_game")) find->setEnabled(!gameRunWorking);
  if (QWidget* repair = kit::FindControl(this, "btn_repair_game")) {
    repair->setEnabled(!engine.Busy());
  }
}

// The picker runs inside the UI thread's loop (open(), not exec()); a
// window closed meanwhile takes the picker with it.
void GameResourcesPage::PickFolder() {
  auto* picker =
      new QFileDialog(&form_, QString::fromStdString(kit::Kit::Get().Text("STRING_SELECT_PATH")));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setFileMode(QFileDialog::Directory);
  picker->setOption(QFileDialog::ShowDirsOnly);
  picker->setObjectName(QStringLiteral("FolderDialog"));
  QPointer<GameResourcesPage> self(this);
  connect(picker, &QFileDialog::fileSelected, this, [self](const QString& path) {
    if (self != nullptr && !path.isEmpty()) self->ChooseGameFolder(path.toStdString());
  });
  picker->open();
}

// Returns true only when the folder was accepted; a refusal shows an error box over this window
// and changes neither the path nor the engine.
bool GameResourcesPage::ChooseGameFolder(const std::string& folder) {
  context::LauncherContext& context = form_.services().update->context;
  const GameFolderVerdict verdict = CheckGameFolder(context, folder);
  if (verdict != GameFolderVerdict::kAccepted) {
    context::MessageBoxRequest box = context::ErrorNotice(RefusalTextId(verdict));
    box.owner = WindowHandle(&form_);
    context.ShowMessageBox(std::move(box));
    return false;
  }
  kit::SetText(kit::FindControl(this, "text_game_path"), QString::fromStdString(folder));
  // The working copy must follow the engine: otherwise a later confirm would apply the previous
  // path again. Cancelling the window does not undo the choice.
  form_.workingCopy().gamePath = folder;
  form_.services().controller->SetGamePath(folder);
  const UiReports& reports = form_.services().reports;
  telemetry::ReportSettingsButton(reports, "game_path");
  return true;
}

void GameResourcesPage::Repair() {
  // When this returns true, the repair is not started and the window is not closed from here.
  if (HandOverToGame(form_)) return;
  if (QWidget* repair = kit::FindControl(this, "btn_repair_game")) repair->setEnabled(false);
  // The controller and a copy of the reports are taken before Cancel, so the steps after it no
  // longer go through the closing form.
  EngineController& controller = *form_.services().controller;
  const UiReports reports = form_.services().reports;
  // Closes with the cancelled result, so other edits in the working copy are not applied when a
  // repair starts.
  form_.Cancel();
  controller.RepairGame();
  telemetry::ReportSettingsButton(reports, "click_repair");
}

}  // namespace kvx::ui
