// The launcher's UI sink: whatever thread asks, engine events (to the main
// window's model), message boxes, options boxes and the skin reload are carried out by the windows
// on the UI thread.
#pragma once

#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "context/ui_sink.h"

namespace kvx::ui {

class QtUiSink : public context::UiSink {
 public:
  // `beforePost` runs on the publishing thread before an event is posted
  // (the worker publishes the engine's status there, so the window reads
  // values at least as new as the event).
  QtUiSink(context::LauncherContext& context, std::string workingFolder, std::string cacheRoot,
           std::function<void()> beforePost = nullptr);

  void Publish(context::EngineEvent event) override;
  void ShowMessageBox(context::MessageBoxRequest request) override;
  void ShowOptionsBox(context::OptionsBoxRequest request) override;
  // Reopens the skin package (the new "resources.zip", or the built-in one
  // when it is gone), reloads the skin, then runs `then`. `then` runs even
  // when the package could not be reopened: the run that waits for it must
  // go on.
  void ReloadSkin(std::function<void()> then) override;
  // Runs on the UI thread after a skin reload, before `then`: everything
  // else the package holds (the common configuration, the worker's copy of
  // the strings) follows it there. Set before the worker starts.
  void SetAfterSkinReload(std::function<void()> after) { afterSkinReload_ = std::move(after); }

 private:
  context::LauncherContext& context_;
  std::string workingFolder_;
  std::string cacheRoot_;
  std::function<void()> beforePost_;
  std::function<void()> afterSkinReload_;
};

}  // namespace kvx::ui
