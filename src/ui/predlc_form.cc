#include "ui/predlc_form.h"

#include "ui/kit/controls.h"
#include "ui/setup_path_form.h"
#include "ui/size_format.h"

namespace kvx::ui {

PreDlcForm::PreDlcForm(QWidget* owner, context::LauncherContext& context,
                       std::function<void(int)> done)
    : ModalDialog(owner, "PreDlcForm"), context_(context), done_(std::move(done)) {}

// Right-to-left languages need no exchange of title and value: the layout
// mirrors itself, which right-aligns the rows and puts the value first.
bool PreDlcForm::Build(std::string* error) {
  if (!LoadSkin("predlc/skin.xml", error)) return false;
  kit::SetText(kit::FindControl(this, "text_size_value"), QString());
  kit::SetText(kit::FindControl(this, "text_space_value"), QString());
  FillValues();
  return true;
}

void PreDlcForm::FillValues() {
  const uint64_t needed = context_.preDownload.size;
  kit::SetText(kit::FindControl(this, "text_size_value"),
               QString::fromStdString(FormatSize(needed)));
  uint64_t freeBytes = 0;
  // The release folders live below the launcher's own folder.
  if (!FreeSpaceFor(context_.BaseFolder(), &freeBytes)) return;
  QWidget* space = kit::FindControl(this, "text_space_value");
  kit::SetText(space, QString::fromStdString(FormatSize(freeBytes)));
  // A warning only: the player may still confirm.
  if (freeBytes < needed) kit::SetTextColor(space, "red");
}

void PreDlcForm::OnClicked(const QString& name) {
  if (name == QLatin1String("btn_confirm")) {
    Answer(1);
  } else if (name == QLatin1String("btn_cancel") || name == QLatin1String("btn_close")) {
    Answer(0);
  }
}

void PreDlcForm::Answer(int result) {
  std::function<void(int)> done = std::move(done_);
  FinishWith(done ? std::function<void()>([done, result] { done(result); }) : nullptr);
}

}  // namespace kvx::ui
