/*
 * Reads the whole script into lists of words, then plays it from a timer, with one attempt at the
 * current step per tick. A line holds a verb, a window's object name, then a control's name or,
 * for "dump", an output file; "choose" takes a number as well. A step that cannot run yet is
 * retried a limited number of times and then skipped, so one missing window does not stop the
 * script.
 */
#include "app/ui_script.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"

namespace kvx::app {

namespace {

constexpr int kStepIntervalMs = 300;
constexpr int kAttemptsPerStep = 30;

QWidget* OpenTopLevel(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == name && window->isVisible()) return window;
  }
  return nullptr;
}

// Gives one line per named label or button, its name and text separated by a tab; other kinds of
// control are left out.
std::string DumpTexts(QWidget* window) {
  std::string text;
  for (QWidget* control : window->findChildren<QWidget*>()) {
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

// True when the step ran; false while its window or control is missing.
bool RunStep(const QStringList& words) {
  if (words.size() < 3) return true;  // nothing to do for a malformed line
  QWidget* window = OpenTopLevel(words[1]);
  if (window == nullptr) return false;
  const QString& verb = words[0];
  if (verb == QLatin1String("dump")) {
    // A failed write counts as a step that has not run, so it is retried.
    return base::WriteFileAtomic(words[2].toStdString(), DumpTexts(window));
  }
  QWidget* control = window->findChild<QWidget*>(words[2]);
  // A disabled control is waited for just like a missing one.
  if (control == nullptr || !control->isEnabled()) return false;
  if (verb == QLatin1String("click")) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
  } else if (verb == QLatin1String("choose") && words.size() >= 4) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // The number is matched against the items' data, not their position: with data 3 and 7, "7"
      // selects index 1. Without a match findData gives -1, which clears the selection.
      combo->setCurrentIndex(combo->findData(words[3].toInt()));
    }
  }
  // Also reached for an unknown verb or a control of the wrong kind, which retrying would not
  // help.
  return true;
}

class ScriptPlayer : public QObject {
 public:
  ScriptPlayer(QWidget* owner, std::vector<QStringList> steps)
      : QObject(owner), steps_(std::move(steps)) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer] {
      if (next_ >= steps_.size()) {
        timer->stop();
        return;
      }
      // attempts_ grows only when the step did not run; the 30th failure, about 9 seconds at 300
      // ms a tick, gives the step up.
      if (RunStep(steps_[next_]) || ++attempts_ >= kAttemptsPerStep) {
        ++next_;
        attempts_ = 0;
      }
    });
    timer->start(kStepIntervalMs);
  }

 private:
  std::vector<QStringList> steps_;
  size_t next_ = 0;
  int attempts_ = 0;
};

}  // namespace

void PlayUiScript(QWidget* main_window) {
  const char* path = getenv("KVX_UI_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  std::ifstream file(path);
  std::vector<QStringList> steps;
  std::string line;
  while (std::getline(file, line)) {
    // Words are split at spaces without any quoting, so names and paths cannot contain one. Blank
    // lines add no step.
    const QStringList words =
        QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) steps.push_back(words);
  }
  new ScriptPlayer(main_window, std::move(steps));
}

}  // namespace kvx::app
