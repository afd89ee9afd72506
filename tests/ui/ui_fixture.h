// A launcher's windows in a test: a context in a temporary launcher folder,
// a download engine that is never started, the update services, the real
// UI sink, the skin kit on the built-in package, and the main window. The
// worker is a plain task loop registered as thread 1 that the test looks
// into (runs started by the window wait there).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "base/message_loop.h"
#include "base/thread_role.h"
#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "support/temp_dir.h"
#include "telemetry/report_sender.h"
#include "ui/engine_status.h"
#include "ui/main_form.h"
#include "update/update_services.h"

namespace kvx::ui::test {

// Runs posted closures and window events until none are left.
void Pump();

// Hands `window` a window message (as other processes and the tray do) and
// pumps until it has been handled.
void Send(QWidget* window, uint32_t message, int64_t wParam = 0, int64_t lParam = 0);

// Whose transfers a download figure describes.
inline constexpr context::DownloadRun kUpdateRun = context::DownloadRun::kUpdate;
inline constexpr context::DownloadRun kPreDownloadRun = context::DownloadRun::kPreDownload;

// Shows `window` and fails for every text of it that is cut off or lacks a
// glyph in `language`; saves it as <screens>/<language>/<screen>.png.
void CheckScreen(QWidget* window, const std::string& language, const std::string& screen);

// The top-level window named `name` (a dialog's class name), or null.
template <class T = QWidget>
T* OpenWindow(const char* name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QLatin1String(name) && window->isVisible()) {
      if (T* typed = dynamic_cast<T*>(window)) return typed;
    }
  }
  return nullptr;
}

class UiTest : public ::testing::Test {
 protected:
  UiTest();
  ~UiTest() override;

  // Starts the kit in `language` and creates the main window (shown).
  // Opens the built-in package, loads the main window and, unless `show`
  // is false, shows it and lets it paint.
  void StartWindow(const std::string& language = "en",
                   MainForm::ContentTiming content = MainForm::ContentTiming::kWithWindow,
                   bool show = true);
  // Publishes `event` as the worker does (through the context's UI sink, the
  // launcher's own) and pumps until the window has handled it.
  void Publish(context::EngineEvent event);
  // One beat of the pre-download panel's progress timer, when it runs.
  void Tick();
  // Busy with a game run in state `kind`, or idle (kind 0).
  void SetEngine(update::StateKind kind, int32_t target = 1, bool paused = false);
  // Runs what the windows handed to the worker, on a thread in the worker's
  // role as in the launcher (so a value of the UI thread touched there
  // stops the test in the checked builds), then the UI's share of it.
  void RunWorker();
  // The engine's state (kBase without one) and its run's target after
  // RunWorker().
  update::StateKind EngineState() const;
  int32_t EngineTarget() const;
  // Whether the engine is in a run for the game (started by the windows).
  bool GameRunStarted() const {
    return EngineState() != update::StateKind::kBase && EngineTarget() == update::kGameTarget;
  }
  // Whether the engine's transfers stand paused.
  bool EnginePaused() const { return engine_->paused(); }
  // Whether a pre-download machine exists.
  bool PreDownloadRunning() const { return context_.preDownloadMachine != nullptr; }
  // Ends the runs and the pre-download the windows started.
  void StopEngineWork();

  // The test's thread is the UI thread.
  base::ScopedThreadRole uiRole_{base::kUiThreadId};
  kvx::test::IsolatedEnvironment env_;
  context::LauncherContext context_;
  std::unique_ptr<download::HttpDownloader> engine_;
  std::unique_ptr<telemetry::ReportSender> reports_;
  std::unique_ptr<update::UpdateServices> services_;
  EngineStatus status_;
  UiReports uiReports_;  // the window's telemetry calls (set before StartWindow)
  std::unique_ptr<MainForm> form_;
  base::MessageLoop worker_;
  // The banner carousel's beat, run by hand (the worker's beat is not
  // started).
  std::function<void()> bannerBeat_;
  bool closed_ = false;
};

}  // namespace kvx::ui::test
