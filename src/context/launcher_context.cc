/*
 * Provides the context's folders, its replaceable clock and UI sink, and the one shared instance.
 * Paths are derived from baseFolder_ at each call, so the base has to be set before other code
 * keeps a path. clock_ and ui_ point to an object from construction on, which lets the publishing
 * methods call through without a null check.
 */
#include "context/launcher_context.h"

#include <system_error>

#include "base/file_util.h"
#include "platform/file/file.h"

namespace kvx::context {

WorkerOwnedState::~WorkerOwnedState() = default;

LauncherContext::LauncherContext()
    : clock_(std::make_shared<SystemClock>()), ui_(std::make_shared<NullUiSink>()) {}

LauncherContext::~LauncherContext() = default;

void LauncherContext::SetBaseFolder(const std::string& folder) {
  baseFolder_ = folder.empty() ? "." : base::NormalizeFolder(folder, false);
  // The root folder normalises to empty text; restoring the separator keeps baseFolder_ from ever
  // being empty.
  if (baseFolder_.empty()) baseFolder_ = std::string(1, platform::PathSeparator());
}

std::string LauncherContext::LauncherFolder() const {
  const std::string folder = base::NormalizeFolder(platform::AbsolutePath(baseFolder_), false);
  // Only the root folder normalises to nothing.
  return folder.empty() ? std::string(1, platform::PathSeparator()) : folder;
}

std::string LauncherContext::SaveFolder() const { return base::JoinPath(baseFolder_, "save"); }

std::string LauncherContext::UpdateFolder() const { return base::JoinPath(baseFolder_, "update"); }

std::string LauncherContext::ExceptionFolder() const {
  return base::JoinPath(baseFolder_, "exception");
}

std::string LauncherContext::PreDownloadFolder() const {
  return base::JoinPath(UpdateFolder(), "predownload");
}

std::string LauncherContext::DefaultInstallFolder() const {
  return base::JoinPath(LauncherFolder(), "Verdanor Game");
}

void LauncherContext::SetClock(std::shared_ptr<Clock> clock) {
  // Replacing the clock can destroy the old one, so a reference obtained from clock() must not be
  // kept across this call.
  clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

void LauncherContext::SetUiSink(std::shared_ptr<UiSink> sink) {
  ui_ = sink ? std::move(sink) : std::make_shared<NullUiSink>();
}

void LauncherContext::Publish(EngineEvent event) { ui_->Publish(std::move(event)); }

void LauncherContext::ShowMessageBox(MessageBoxRequest request) {
  // The flag is set first, so it already holds while the sink handles the request. ShowOptionsBox
  // leaves it alone.
  flow.MarkMessageBoxShown();
  ui_->ShowMessageBox(std::move(request));
}

void LauncherContext::ShowOptionsBox(OptionsBoxRequest request) {
  ui_->ShowOptionsBox(std::move(request));
}

std::string LauncherContext::GetLocalIp() {
  // An empty result is not remembered as an answer, so the next call looks the address up again.
  if (localIp_.empty()) localIp_ = platform::LocalIpAddress();
  return localIp_;
}

LauncherContext& Context() {
  static LauncherContext context;
  return context;
}

}  // namespace kvx::context
