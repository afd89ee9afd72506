// The settings window opened over the test's main window, with its reports
// and opened links recorded.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/setting_form.h"
#include "ui_fixture.h"

namespace kvx::ui::test {

class SettingFormTest : public UiTest {
 public:
  SettingForm* Open(const std::string& language = "en") {
    if (form_ == nullptr) {
      StartWindow(language);
      form_->SetLanguageSwitcher([this](const std::string& code) { switched.push_back(code); });
    }
    SettingWindowServices services;
    services.update = services_.get();
    services.controller = &form_->controller();
    services.engine = &status_;
    services.reports.launcherDetail = [this](const std::string& step, const std::string&,
                                             const std::string&, const std::string&) {
      reports.push_back("detail " + step);
    };
    services.reports.clickEvent = [this](const std::string& event, const std::string&,
                                         const std::string&, const std::string&) {
      reports.push_back("event " + event);
    };
    services.reports.uiClick = [this](const std::string& type, const std::string& action) {
      reports.push_back("ui " + type + " " + action);
    };
    services.openUrl = [this](const QString& url) { opened.push_back(url.toStdString()); };
    SettingForm* form =
        OpenSettingForm(form_.get(), std::move(services), [this](int r) { results.push_back(r); });
    Pump();
    return form;
  }

  template <class T = QWidget>
  T* Control(SettingForm* form, const char* name) {
    T* control = kit::FindControl<T>(form, name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // A key as the player presses it with `target` focused: the event goes
  // to the focused control and on to the window when the control leaves it.
  void PressKey(QWidget* target, int key) {
    target->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    Pump();
  }

  // Ends the main window and the kit, so the next Open starts afresh (in
  // another language).
  void CloseWindowAndKit() {
    Pump();
    form_.reset();
    kit::Kit::Get().Shutdown();
    Pump();
  }

  void MainWindowMessage(uint32_t message) { form_->HandleMessage(message, 0, 0); }

  // Types a text into a speed field and leaves the field.
  void TypeSpeed(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    edit->clearFocus();
    Pump();
  }

  std::string SavedSettings() const {
    std::string text;
    base::ReadWholeFile(context_.SaveFolder() + "/EnvConfig.json", &text);
    return text;
  }

  std::string AutostartPath() const {
    return env_.Join("xdg-config/autostart/KVXLauncher.desktop");
  }

  std::vector<int> results;
  std::vector<std::string> reports;
  std::vector<std::string> opened;
  std::vector<std::string> switched;  // languages the main window switched to
};

}  // namespace kvx::ui::test
