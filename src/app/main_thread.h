// The UI thread ("MainThread"): the process's main thread running Qt's
// event loop as thread 0. Its start-up brings up the context, the worker,
// the skin and the main window; its clean-up saves, stops the worker and,
// when launcher files wait in the update folder, hands over to the
// temporary launcher copy that installs them.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "app/misc_thread.h"
#include "base/framework_thread.h"
#include "ui/engine_status.h"
#include "ui/ui_reports.h"

namespace kvx::update {
class UpdateServices;
}

namespace kvx::ui {
class EndpointWatcher;
class MainForm;
}  // namespace kvx::ui

namespace kvx::app {

class MainThread : public base::FrameworkThread {
 public:
  explicit MainThread(update::UpdateServices& services);
  ~MainThread() override;

  // Whether the start-up got as far as the main window.
  bool started() const { return started_; }
  // The window, while it exists (tests).

 protected:
  std::unique_ptr<base::EventLoop> CreateEventLoop() override;
  void Init() override;
  void Cleanup() override;

 private:
  bool StartSkin();
  void CreateMainWindow();
  // Lets the worker's beat start (once the window has painted).
  void ReleaseWorker();
  // The update flow's restart: close the window and start the replacement
  // that restarts the launcher.
  void RestartLauncherNow();
  void StartSelfReplaceAtExit();
  void SwitchLanguage(const std::string& code);
  // Republishes the strings for the worker, reloads the common configuration
  // of `code` and tells the windows (the language-changed event). UI thread.
  void RefreshPackageContent(const std::string& code);

  update::UpdateServices& services_;
  ui::EngineStatus engine_;
  // The windows' telemetry calls. Empty (nothing reported) until the
  // telemetry module's UI report calls are bound here.
  ui::UiReports reports_;
  std::unique_ptr<MiscThread> worker_;
  std::unique_ptr<ui::MainForm> form_;
  std::unique_ptr<ui::EndpointWatcher> watcher_;
  std::thread::id uiThread_;
  bool started_ = false;
  bool replaceStarted_ = false;
};

// The desktop launcher after the single-instance check: a QApplication, the
// UI thread until the main window closes. Returns the process exit code.
int RunDesktopLauncher(int argc, char** argv);

}  // namespace kvx::app
