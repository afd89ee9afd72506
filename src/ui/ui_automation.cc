/*
 * Drives the launcher's windows with text commands and logs what the main window shows.
 * FromEnvironment() decides whether the object exists, and the constructor starts a timer for
 * recording, for playing a script, or for both. Recording compares DescribeMainWindow() with the
 * last state and appends a changed one through Write(). Playing hands the current step to Run(),
 * which picks a helper by the command word and logs the outcome. A control that cannot be found
 * makes the command fail, which is what lets a script wait for a window to open.
 */
#include "ui/ui_automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVariant>
#include <cstdio>
#include <cstdlib>

#include "base/file_util.h"
#include "ui/kit/controls.h"
#include "ui/main_form.h"

namespace kvx::ui {

namespace {

// How often the state is looked at: often enough to see every page change
// of a run, seldom enough to cost nothing.
constexpr int kRecordIntervalMs = 50;
// The pace of a script, and how often a step waits for its window.
constexpr int kStepIntervalMs = 300;
// At 300 ms a step, a command that keeps failing is given up after about nine seconds.
constexpr int kAttemptsPerStep = 30;

// Reads the Qt property "text", so the control's type does not matter; a control without that
// property gives an empty text. Line feeds become spaces because a state has to stay on one line.
std::string TextOf(QWidget* control) {
  if (control == nullptr) return "-";
  std::string text = control->property("text").toString().toStdString();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

QWidget* OpenWindow(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name && window->isVisible()) return window;
  }
  return nullptr;
}

// Without a slash the name is looked up in the main window. Otherwise the first slash splits the
// target: "SetupPathForm/btn_ok" looks for btn_ok in the open window SetupPathForm. An open window
// takes precedence over a part of the main window, and if it lacks the control the result is null
// with no further search.
template <typename Control>
Control* FindTarget(const std::string& target, MainForm* form) {
  const size_t slash = target.find('/');
  if (slash == std::string::npos) return kit::FindControl<Control>(form, target.c_str());
  const QString windowName = QString::fromStdString(target.substr(0, slash));
  const QString control = QString::fromStdString(target.substr(slash + 1));
  if (QWidget* window = OpenWindow(windowName)) return window->findChild<Control*>(control);
  // A part of the main window ("tab_predlc/btn_download_ctrl"): the control
  // shown there, as several pages may hold one of that name.
  QWidget* part = kit::FindControl(form, windowName.toStdString().c_str());
  if (part == nullptr) return nullptr;
  for (Control* found : part->findChildren<Control*>(control)) {
    if (found->isVisible()) return found;
  }
  return nullptr;
}

std::string DumpTexts(QWidget* window) {
  std::string text;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    // isVisibleTo() leaves out controls that would stay hidden even with the window shown, such as
    // those on another page of a stack.
    if (control->objectName().isEmpty() || !control->isVisibleTo(window)) continue;
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      shown = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      shown = button->text();
    } else {
      continue;
    }
    text += control->objectName().toStdString() + "\t" + shown.toStdString() + "\n";
  }
  return text;
}

bool Click(const std::string& target, MainForm* form) {
  QAbstractButton* button = FindTarget<QAbstractButton>(target, form);
  // A disabled button counts as a failure, so a script step is tried again until the button is
  // enabled; click() on it would do nothing and still look like success.
  if (button == nullptr || !button->isEnabled()) return false;
  button->click();
  return true;
}

bool Choose(const std::string& arguments, MainForm* form) {
  const size_t space = arguments.find(' ');
  if (space == std::string::npos) return false;
  auto* combo = FindTarget<QComboBox>(arguments.substr(0, space), form);
  if (combo == nullptr || !combo->isEnabled()) return false;
  // The text after the space is the item's data as a number, not its position in the list.
  // findData() gives -1 when no item has it.
  const int index = combo->findData(QString::fromStdString(arguments.substr(space + 1)).toInt());
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  return true;
}

bool Dump(const std::string& arguments) {
  const size_t space = arguments.find(' ');
  if (space == std::string::npos) return false;
  QWidget* window = OpenWindow(QString::fromStdString(arguments.substr(0, space)));
  // The file name is all that follows the first space, so it may contain spaces itself.
  return window != nullptr && base::WriteFileAtomic(arguments.substr(space + 1), DumpTexts(window));
}

std::vector<std::string> ReadScript(const char* path) {
  std::vector<std::string> steps;
  std::string text;
  // A missing path or an unreadable file gives an empty script, the same as no script at all.
  if (path == nullptr || *path == '\0' || !base::ReadWholeFile(path, &text)) return steps;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed. `end` is then the text's size, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) steps.push_back(line);
    start = end + 1;
  }
  return steps;
}

}  // namespace

std::unique_ptr<UiAutomation> UiAutomation::FromEnvironment(MainForm* form) {
  const char* file = std::getenv("KVX_UI_AUTOMATION");
  std::vector<std::string> script = ReadScript(std::getenv("KVX_UI_SCRIPT"));
  // Either variable is enough: a script alone plays without a log, and a file alone records. An
  // unset file is passed on as "", since a std::string must not be built from a null pointer.
  if ((file == nullptr || *file == '\0') && script.empty()) return nullptr;
  return std::make_unique<UiAutomation>(form, file == nullptr ? "" : file, std::move(script));
}

UiAutomation::UiAutomation(MainForm* form, std::string file, std::vector<std::string> script)
    : form_(form), file_(std::move(file)), script_(std::move(script)) {
  if (!file_.empty()) kit::StartTimer(this, kRecordIntervalMs, true, [this] { RecordState(); });
  if (!script_.empty()) kit::StartTimer(this, kStepIntervalMs, true, [this] { PlayNextStep(); });
}

void UiAutomation::PlayNextStep() {
  // Waiting for the form to show uses up no attempts, because this test comes before they are
  // counted.
  if (form_ == nullptr || !form_->isVisible() || nextStep_ >= script_.size()) return;
  // A success short-circuits the count. The script moves on after a success or the thirtieth
  // failure, and the next step starts again from zero attempts.
  if (Run(script_[nextStep_]) || ++attempts_ >= kAttemptsPerStep) {
    ++nextStep_;
    attempts_ = 0;
  }
}

void UiAutomation::Write(const std::string& line) {
  if (file_.empty()) return;
  // The file is opened and closed for each line, so a reader can follow it while the launcher
  // runs. Append mode keeps the lines of an earlier run.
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

// The prefixes include their space, which is why 6, 7 and 5 characters are cut off. An unknown
// command leaves `ok` false. The result is written for failures too, so a step that is retried
// leaves one ok=0 line for each failed try.
bool UiAutomation::Run(const std::string& command) {
  bool ok = false;
  if (form_ != nullptr) {
    if (command.rfind("click ", 0) == 0) {
      ok = Click(command.substr(6), form_);
    } else if (command.rfind("choose ", 0) == 0) {
      ok = Choose(command.substr(7), form_);
    } else if (command.rfind("dump ", 0) == 0) {
      ok = Dump(command.substr(5));
    }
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
  // A missing tab widget or progress bar is written as -1, and a missing button or control as "-",
  // so the line keeps its fields in either case.
  std::string line = "page=" + std::to_string(tabs == nullptr ? -1 : tabs->currentIndex());
  line += " button=" + (button == nullptr ? std::string("-") : kit::TextIdOf(button));
  line += std::string(" enabled=") + (button != nullptr && button->isEnabled() ? "1" : "0");
  line += " progress=" + std::to_string(bar == nullptr ? -1 : bar->value());
  line += " control=";
  if (control == nullptr) {
    line += "-";
  } else {
    // isHidden() is true only for a control hidden itself, so one on a window that is not showing
    // still counts as visible here.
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
