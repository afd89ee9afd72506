/*
 * Carries launcher requests from the calling thread to the UI thread, each as one posted task that
 * owns its data. Events go to the main window's model, box requests open their windows, and a skin
 * reload ends in callbacks that let the caller continue.
 */
#include "ui/qt_ui_sink.h"

#include <memory>

#include "base/thread_registry.h"
#include "ui/kit/kit.h"
#include "ui/kit/window_stack.h"
#include "ui/main_form.h"
#include "ui/message_box.h"

namespace kvx::ui {

QtUiSink::QtUiSink(context::LauncherContext& context, std::string workingFolder,
                   std::string cacheRoot, std::function<void()> beforePost)
    : context_(context),
      workingFolder_(std::move(workingFolder)),
      cacheRoot_(std::move(cacheRoot)),
      beforePost_(std::move(beforePost)) {}

void QtUiSink::Publish(context::EngineEvent event) {
  if (beforePost_) beforePost_();
  base::PostTask(base::kUiThreadId, [event = std::move(event)] {
    // The window is looked up when the task runs, not when it is posted; with no window at that
    // moment the event is dropped.
    if (MainForm* form = MainForm::Instance()) form->model().Publish(event);
  });
}

void QtUiSink::ShowMessageBox(context::MessageBoxRequest request) {
  auto shared = std::make_shared<context::MessageBoxRequest>(std::move(request));
  // The task keeps a pointer to the context instead of the sink, so the context must outlive the
  // queued tasks.
  context::LauncherContext* context = &context_;
  base::PostTask(base::kUiThreadId, [context, shared] {
    if (OpenMessageBox(*context, std::move(*shared)) == nullptr) {
      // Dropped: the box is not open.
      context->flow.MarkMessageBoxClosed();
    }
  });
}

void QtUiSink::ShowOptionsBox(context::OptionsBoxRequest request) {
  auto shared = std::make_shared<context::OptionsBoxRequest>(std::move(request));
  base::PostTask(base::kUiThreadId, [shared] { OpenOptionsBox(std::move(*shared)); });
}

void QtUiSink::ReloadSkin(std::function<void()> then) {
  std::string folder = workingFolder_;
  std::string cache = cacheRoot_;
  // The task takes copies of the paths and callbacks, so a hook set after this call does not
  // affect a reload already queued.
  const bool posted =
      base::PostTask(base::kUiThreadId, [folder, cache, then, after = afterSkinReload_] {
        kit::Kit& kit = kit::Kit::Get();
        std::string fileError;
        if (kit.OpenPackage(folder, cache, &fileError) != kit::PackageSource::kNone) {
          std::string error;
          kit.ReloadResources(&error);
        }
        if (after) after();
        if (then) then();
      });
  // No UI thread (shutting down): the waiting run still goes on.
  if (!posted && then) then();
}

}  // namespace kvx::ui
