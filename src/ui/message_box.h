// The message box (a message with up to two buttons) and the options box (a
// question answered by picking one of several choices).
#pragma once

#include "context/launcher_context.h"
#include "context/ui_sink.h"
#include "ui/modal_dialog.h"

namespace kvx::ui {

class MessageBox : public ModalDialog {
 public:
  MessageBox(QWidget* owner, context::LauncherContext& context, context::MessageBoxRequest request);
  bool Build(std::string* error);

 protected:
  void OnClicked(const QString& name) override;
  void OnSystemClose() override { Answer(false); }

 private:
  void Answer(bool yes);

  context::LauncherContext& context_;
  context::MessageBoxRequest request_;
};

class OptionsBox : public ModalDialog {
 public:
  OptionsBox(QWidget* owner, context::OptionsBoxRequest request);
  bool Build(std::string* error);
  int selected() const { return selected_; }
  void Select(int index);

 protected:
  void OnClicked(const QString& name) override;
  void OnSystemClose() override { Answer(); }
  // Escape leaves without an answer.
  void OnEscape() override { FinishWith(nullptr); }

 private:
  void Answer();

  context::OptionsBoxRequest request_;
  int selected_ = 0;
};

// Open the boxes on the UI thread. The owner is the open window the
// request's owner handle names (WindowHandle), else the main window;
// without either the request is dropped (null result).
MessageBox* OpenMessageBox(context::LauncherContext& context, context::MessageBoxRequest request);
OptionsBox* OpenOptionsBox(context::OptionsBoxRequest request);

}  // namespace kvx::ui
