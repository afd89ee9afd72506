/*
 * Raises and clears linked flags in groups. A restart prompt needs both a waiting file and its due
 * flag. The Take methods lower a due flag as they answer true.
 */
#include "context/flow_flags.h"

namespace kvx::context {

void FlowFlags::ResetForWorkerStart() {
  ClearWaitingFiles();
  restartPromptDue_ = true;
  skinPackageChange_ = SkinPackageChange::kNone;
  languageChanged_ = false;
  launchAfter_ = false;
}

void FlowFlags::ClearWaitingFiles() {
  launcherWaiting_ = false;
  browserRuntimeWaiting_ = false;
  fontsWaiting_ = false;
}

void FlowFlags::MarkLauncherWaiting() {
  launcherWaiting_ = true;
  restartPromptDue_ = true;
}

void FlowFlags::MarkBrowserRuntimeWaiting() { browserRuntimeWaiting_ = true; }

void FlowFlags::MarkFontsWaiting() { fontsWaiting_ = true; }

void FlowFlags::ForgetBrowserRuntimeAndFonts() {
  browserRuntimeWaiting_ = false;
  fontsWaiting_ = false;
}

bool FlowFlags::AnyFilesWaiting() const {
  return launcherWaiting_ || browserRuntimeWaiting_ || fontsWaiting_;
}

bool FlowFlags::TakeRestartPrompt() {
  // Returning here leaves the prompt due for files that arrive later.
  if (!AnyFilesWaiting()) return false;
  // One atomic step reads and clears, so two callers cannot both get true.
  return restartPromptDue_.exchange(false);
}

void FlowFlags::SetFirstRun(bool firstRun) {
  firstRun_ = firstRun;
  closeQuestionDue_ = firstRun;
}

bool FlowFlags::TakeCloseQuestion() {
  if (!firstRun_ || !closeQuestionDue_) return false;
  // firstRun_ stays true; only the question is used up.
  closeQuestionDue_ = false;
  return true;
}

void FlowFlags::MarkMessageBoxShown() {
  messageBoxOpen_ = true;
  messageBoxShownThisRun_ = true;
}

}  // namespace kvx::context
