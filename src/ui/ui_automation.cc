#include "ui/ui_automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVariant>
#include <cstdio>
#include <cstdlib>

#include "ui/kit/controls.h"
#include "ui/main_form.h"

namespace kvx::ui {

namespace {

// How often the state is looked at: often enough to see every page change
// of a run, seldom enough to cost nothing.
constexpr int kRecordIntervalMs = 50;

std::string TextOf(QWidget* control) {
  if (control == nullptr) return "-";
  std::string text = control->property("text").toString().toStdString();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

QAbstractButton* FindButton(const std::string& target, MainForm* form) {
  const size_t slash = target.find('/');
  if (slash == std::string::npos) {
    return kit::FindControl<QAbstractButton>(form, target.c_str());
  }
  const QString window_name = QString::fromStdString(target.substr(0, slash));
  const QString control = QString::fromStdString(target.substr(slash + 1));
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == window_name && window->isVisible()) {
      return window->findChild<QAbstractButton*>(control);
    }
  }
  // A part of the main window ("tab_predlc/btn_download_ctrl"): the button
  // shown there, as several pages may hold one of that name.
  QWidget* part = kit::FindControl(form, window_name.toStdString().c_str());
  if (part == nullptr) return nullptr;
  for (QAbstractButton* button : part->findChildren<QAbstractButton*>(control)) {
    if (button->isVisible()) return button;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<UiAutomation> UiAutomation::FromEnvironment(MainForm* form) {
  const char* file = std::getenv("KVX_UI_AUTOMATION");
  if (file == nullptr || *file == '\0') return nullptr;
  return std::make_unique<UiAutomation>(form, file);
}

UiAutomation::UiAutomation(MainForm* form, std::string file) : form_(form), file_(std::move(file)) {
  kit::StartTimer(this, kRecordIntervalMs, true, [this] { RecordState(); });
}

void UiAutomation::Write(const std::string& line) {
  FILE* out = std::fopen(file_.c_str(), "ab");
  if (out == nullptr) return;
  std::fprintf(out, "%s\n", line.c_str());
  std::fclose(out);
}

void UiAutomation::RecordState() {
  if (form_ == nullptr) return;
  const std::string state = DescribeMainWindow(form_);
  if (state == lastState_) return;
  lastState_ = state;
  Write("state " + state);
}

bool UiAutomation::Run(const std::string& command) {
  bool ok = false;
  if (form_ != nullptr && command.rfind("click ", 0) == 0) {
    QAbstractButton* button = FindButton(command.substr(6), form_);
    ok = button != nullptr && button->isEnabled();
    if (ok) button->click();
  }
  Write("command " + command + " ok=" + (ok ? "1" : "0"));
  return ok;
}

std::string DescribeMainWindow(MainForm* form) {
  QStackedWidget* tabs = form->assetTabs();
  QWidget* page = tabs == nullptr ? nullptr : tabs->currentWidget();
  QWidget* button = form->gameButton();
  auto* bar = kit::FindControl<QProgressBar>(page, "progress");
  QWidget* control = kit::FindControl(page, "btn_download_ctrl");
  std::string line = "page=" + std::to_string(tabs == nullptr ? -1 : tabs->currentIndex());
  line += " button=" + (button == nullptr ? std::string("-") : kit::TextIdOf(button));
  line += std::string(" enabled=") + (button != nullptr && button->isEnabled() ? "1" : "0");
  line += " progress=" + std::to_string(bar == nullptr ? -1 : bar->value());
  line += " control=";
  if (control == nullptr) {
    line += "-";
  } else {
    line += control->property("class").toString().toStdString() + "," +
            (control->isEnabled() ? "1" : "0") + "," + (control->isHidden() ? "0" : "1");
  }
  line += " info=" + TextOf(kit::FindControl(page, "text_download_info"));
  line += " speed=" + TextOf(kit::FindControl(page, "text_download_speed"));
  line += " time=" + TextOf(kit::FindControl(page, "text_download_time"));
  auto* predlc = kit::FindControl<QStackedWidget>(form, "tab_predlc");
  line += " predlc=" + std::to_string(predlc == nullptr ? -1 : predlc->currentIndex());
  return line;
}

}  // namespace kvx::ui
