// The pre-download confirmation: the size of the download and the free
// space on the launcher's drive, where the pre-downloaded files go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "ui/modal_dialog.h"

namespace kvx::ui {

class PreDlcForm : public ModalDialog {
 public:
  // `done` gets 1 to start the pre-download, 0 otherwise.
  PreDlcForm(QWidget* owner, context::LauncherContext& context, std::function<void(int)> done);
  bool Build(std::string* error);

 protected:
  void OnClicked(const QString& name) override;
  void OnSystemClose() override { Answer(0); }
  void OnReturn() override { Answer(1); }

 private:
  void FillValues();
  void Answer(int result);

  context::LauncherContext& context_;
  std::function<void(int)> done_;
};

}  // namespace kvx::ui
