/*
 * Lets the player confirm or change the install folder and shows the free space there. Build()
 * fills the dialog from the stored path; btn_change leads through PickFolder() to ShowTarget(),
 * which checks the folder, passes the target to the controller and updates the labels. Answer()
 * ends the dialog with 1 or 0 and does not take back a folder that was already set.
 */
#include "ui/setup_path_form.h"

#include <QFileDialog>
#include <QPointer>
#include <filesystem>

#include "platform/platform.h"
#include "ui/game_folder_check.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_format.h"
#include "ui/size_format.h"

namespace kvx::ui {

// Trailing slashes go first so that one slash joins the name: "/data/games//" gives
// "/data/games/Verdanor Game". The loop stops at one character, which leaves "/" for the case of
// its own. ShowTarget() has already refused an empty folder through FreeSpaceFor().
std::string InstallTargetFor(const std::string& folder) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return base + kGameFolderName;
  return base + "/" + kGameFolderName;
}

bool FreeSpaceFor(const std::string& folder, uint64_t* bytes) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(folder, ec);
  if (ec || folder.empty()) return false;
  // Climbs until something exists: with only "/data" present, "/data/a/b" goes to "/data/a" and
  // then "/data", where the space is measured. A root is its own parent, so the test inside ends
  // the loop there.
  while (!std::filesystem::exists(path, ec)) {
    if (!path.has_parent_path() || path.parent_path() == path) return false;
    path = path.parent_path();
  }
  return platform::FreeDiskSpace(path.string(), bytes);
}

// Exactly kRequiredInstallBytes still counts as enough; one byte less gives red.
const char* FreeSpaceColor(uint64_t freeBytes) {
  return freeBytes < kRequiredInstallBytes ? "red" : "graya2";
}

SetupPathForm::SetupPathForm(QWidget* owner, context::LauncherContext& context,
                             EngineController& controller, std::function<void(int)> done)
    : ModalDialog(owner, "SetupPathForm"),
      context_(context),
      controller_(controller),
      done_(std::move(done)) {}

bool SetupPathForm::Build(std::string* error) {
  if (!LoadSkin("setup/skin.xml", error)) return false;
  // Opens on the current install folder as it stands; confirming installs
  // there.
  kit::SetText(kit::FindControl(this, "text_set_path"),
               QString::fromStdString(context_.settings.gamePath));
  uint64_t freeBytes = 0;
  const bool known = FreeSpaceFor(context_.settings.gamePath, &freeBytes);
  QWidget* need = kit::FindControl(this, "lable_need_space");
  kit::SetText(need, QString::fromStdString(
                         kit::FormatText(kit::Kit::Get().Text("STRING_INSTALL_NEED_SPACE"),
                                         {FormatSize(kRequiredInstallBytes)})));
  QWidget* have = kit::FindControl(this, "lable_free_space");
  // With the space unknown the label keeps what the skin gave it, and the dialog still opens.
  if (known) {
    kit::SetText(have,
                 QString::fromStdString(kit::FormatText(
                     kit::Kit::Get().Text("STRING_INSTALL_FREE_SPACE"), {FormatSize(freeBytes)})));
    kit::SetTextColor(have, FreeSpaceColor(freeBytes));
  }
  return true;
}

// Both checks come before SetGamePath(), so a refusal leaves the install folder and the labels as
// they were. Without `apply` the write check and SetGamePath() are skipped and only the labels
// change.
bool SetupPathForm::ShowTarget(const std::string& folder, bool apply) {
  // A picked folder must take the game folder: refused here, before the
  // install would fail on its first file.
  if (apply && !CanWriteInFolder(folder)) {
    context::MessageBoxRequest box = context::ErrorNotice("STRING_ERROR_GAME_PATH_READ_ONLY");
    context_.ShowMessageBox(std::move(box));
    return false;
  }
  uint64_t freeBytes = 0;
  if (!FreeSpaceFor(folder, &freeBytes)) {
    context::MessageBoxRequest box = context::ErrorNotice("STRING_ERROR_INVALID_DISKSPACE");
    context_.ShowMessageBox(std::move(box));
    return false;
  }
  const std::string target = InstallTargetFor(folder);
  if (apply) controller_.SetGamePath(target);
  kit::SetText(kit::FindControl(this, "text_set_path"), QString::fromStdString(target));
  QWidget* have = kit::FindControl(this, "lable_free_space");
  kit::SetText(have,
               QString::fromStdString(kit::FormatText(
                   kit::Kit::Get().Text("STRING_INSTALL_FREE_SPACE"), {FormatSize(freeBytes)})));
  // The red colour is the only warning: the install is not refused.
  kit::SetTextColor(have, FreeSpaceColor(freeBytes));
  return true;
}

void SetupPathForm::OnClicked(const QString& name) {
  if (name == QLatin1String("btn_ok")) {
    Answer(1);
  } else if (name == QLatin1String("btn_close")) {
    Answer(0);
  } else if (name == QLatin1String("btn_change")) {
    PickFolder();
  }
}

void SetupPathForm::Answer(int result) {
  // The callback moves into the closure, which can then run without touching the form. An empty
  // callback becomes nullptr, as calling an empty std::function would throw.
  std::function<void(int)> done = std::move(done_);
  FinishWith(done ? std::function<void()>([done, result] { done(result); }) : nullptr);
}

// The picker runs inside the UI thread's own loop (open(), not exec()), so
// the launcher keeps working while it is open; a dialog closed meanwhile
// takes the picker with it.
void SetupPathForm::PickFolder() {
  auto* picker =
      new QFileDialog(this, QString::fromStdString(kit::Kit::Get().Text("STRING_SELECT_PATH")));
  // open() returns before a folder is chosen, so the picker lives on the heap and deletes itself
  // when closed.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setFileMode(QFileDialog::Directory);
  picker->setOption(QFileDialog::ShowDirsOnly);
  picker->setObjectName(QStringLiteral("FolderDialog"));
  // The QPointer turns null when the form is destroyed, which the lambda tests before using it.
  QPointer<SetupPathForm> self(this);
  connect(picker, &QFileDialog::fileSelected, this, [self](const QString& path) {
    if (self != nullptr && !path.isEmpty()) self->ShowTarget(path.toStdString(), true);
  });
  picker->open();
}

}  // namespace kvx::ui
