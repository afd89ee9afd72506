// The shared shape of the launcher's small windows: a frameless window over
// its owner, built from a skin layout, modal to the owner while it is open.
// Closing re-activates the owner; a result is delivered after the window
// has started closing, from a task posted to the UI thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace kvx::ui {

class ModalDialog : public QWidget {
 public:
  // `class_name` is the window's object name ("MsgBox", "OptionsBox", ...).
  ModalDialog(QWidget* owner, const char* className);
  ~ModalDialog() override;

  // Loads the layout; false (with `error`) when the package lacks it.
  bool LoadSkin(const std::string& layout, std::string* error);
  // Centres over the owner (or the screen), shows, activates, joins the
  // window stack.
  void ShowModal();
  // Clicks the named button as the player would (for the windows' tests and
  // the tray).
  void Click(const QString& buttonName);

 protected:
  // A button below the window was clicked.
  virtual void OnClicked(const QString& name) = 0;
  // The window manager's close (the system menu, Alt+F4).
  virtual void OnSystemClose() = 0;
  virtual void OnEscape() { OnSystemClose(); }
  virtual void OnReturn() {}

  // Closes, then runs `deliver` on the UI thread.
  void FinishWith(std::function<void()> deliver);
  // Connects the clicks of every button below `root` to OnClicked.
  void ConnectButtons(QWidget* root);

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  bool finishing_ = false;
};

// The main window, or null while there is none: the owner of boxes that
// name no owner.
QWidget* DefaultOwner();
void SetDefaultOwner(QWidget* window);

// The handle a box request names its owner by (MessageBoxRequest::owner),
// and the open window behind a handle: null when no visible window has it.
int64_t WindowHandle(const QWidget* window);
QWidget* OpenWindowOfHandle(int64_t handle);

// Builds `dialog` (its own `Build(std::string*)`) and shows it over its
// owner; a dialog whose layout does not load is deleted and null returned.
template <typename Dialog>
Dialog* ShowBuiltDialog(Dialog* dialog) {
  std::string error;
  if (!dialog->Build(&error)) {
    delete dialog;
    return nullptr;
  }
  dialog->ShowModal();
  return dialog;
}

}  // namespace kvx::ui
