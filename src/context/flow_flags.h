// The flags through which the update flow, the user interface and the exit
// path talk to each other. Flags that belong together change together here,
// never one by one: files waiting for the self-replacement and the restart
// prompt, the two first-start flags, the two message box flags.
//
// Threads: flags that both threads touch are atomics; the first-start pair
// belongs to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace kvx::context {

// What a launcher run did to the skin package file "resources.zip". The
// numbers are the ones the launcher has always used for it.
enum class SkinPackageChange : int32_t {
  kNone = 0,      // unchanged, or reopened since it changed
  kReplaced = 1,  // an update put a new one in place
  kRemoved = -1,  // the release no longer has one
};

class FlowFlags {
 public:
  // Worker start-up: no files wait, the restart prompt is due, the skin
  // package is unchanged, no language change is pending, no game start
  // follows the next run.
  void ResetForWorkerStart();

  // ---- launcher files that only the self-replacement at exit can install

  // A launcher apply starts: what an earlier one left waiting is replaced by
  // what this one leaves.
  void ClearWaitingFiles();
  // A new launcher executable waits; the restart prompt is due again.
  void MarkLauncherWaiting();
  void MarkBrowserRuntimeWaiting();
  void MarkFontsWaiting();
  // Files whose update list could not be written do not wait: nothing
  // would install them.
  void ForgetBrowserRuntimeAndFonts();
  void ForgetFonts() { fontsWaiting_ = false; }
  bool launcherWaiting() const { return launcherWaiting_; }
  bool browserRuntimeWaiting() const { return browserRuntimeWaiting_; }
  bool fontsWaiting() const { return fontsWaiting_; }
  bool AnyFilesWaiting() const;
  // True once while files wait and the prompt is due; the prompt is then no
  // longer due until a new launcher is applied.
  bool TakeRestartPrompt();
  bool restartPromptDue() const { return restartPromptDue_; }
  // The gate's "ForceUpdateLauncher": the restart prompt has no way out.
  void SetForceLauncherUpdate(bool force) { forceLauncherUpdate_ = force; }
  bool forceLauncherUpdate() const { return forceLauncherUpdate_; }

  // ---- the skin package; kNone again once the UI has reopened it

  void SetSkinPackageChange(SkinPackageChange change) { skinPackageChange_ = change; }
  SkinPackageChange skinPackageChange() const { return skinPackageChange_; }

  // ---- a language chosen in the settings, applied by the main window

  void MarkLanguageChanged() { languageChanged_ = true; }
  // True once per change.
  bool TakeLanguageChanged() { return languageChanged_.exchange(false); }
  bool languageChanged() const { return languageChanged_; }

  // ---- the current run

  // Start the game when the run reaches the enter-game state.
  void SetLaunchAfter(bool launch) { launchAfter_ = launch; }
  bool launchAfter() const { return launchAfter_; }
  // Cleared by every new state, set when a failure is shown.
  void SetStateFailed(bool failed) { stateFailed_ = failed; }
  bool stateFailed() const { return stateFailed_; }
  // The worker's first tick: true when the flow had not started yet.
  bool StartFlow() { return !flowStarted_.exchange(true); }
  // A new worker starts: its first tick starts the flow again.
  void ResetFlowStarted() { flowStarted_ = false; }
  bool flowStarted() const { return flowStarted_; }

  // ---- first start: no settings file was found. UI thread.

  void SetFirstRun(bool firstRun);
  bool firstRun() const { return firstRun_; }
  bool closeQuestionDue() const { return closeQuestionDue_; }
  // The main window's close request: true once per first start, when it
  // asks whether closing hides the window or exits.
  bool TakeCloseQuestion();

  // ---- message boxes

  // A box opens: it is open, and one was shown since the launcher started.
  void MarkMessageBoxShown();
  void MarkMessageBoxClosed() { messageBoxOpen_ = false; }
  bool messageBoxOpen() const { return messageBoxOpen_; }
  bool messageBoxShownThisRun() const { return messageBoxShownThisRun_; }

 private:
  std::atomic<bool> launcherWaiting_{false};
  std::atomic<bool> browserRuntimeWaiting_{false};
  std::atomic<bool> fontsWaiting_{false};
  std::atomic<bool> restartPromptDue_{true};
  std::atomic<bool> forceLauncherUpdate_{false};
  std::atomic<SkinPackageChange> skinPackageChange_{SkinPackageChange::kNone};
  std::atomic<bool> languageChanged_{false};
  std::atomic<bool> launchAfter_{false};
  std::atomic<bool> stateFailed_{false};
  std::atomic<bool> flowStarted_{false};
  bool firstRun_ = false;
  bool closeQuestionDue_ = false;
  std::atomic<bool> messageBoxOpen_{false};
  std::atomic<bool> messageBoxShownThisRun_{false};
};

}  // namespace kvx::context
