/*
 * Passes the windows' commands on to the update flow, the context and the download engine.
 * Pausing, messages to the game windows and image requests are posted to the worker thread; the
 * other methods call the update functions or the context directly on the caller's thread. Posted
 * tasks hold plain pointers to the services or the engine, which must therefore outlive them.
 */
#include "ui/engine_controller.h"

#include <utility>

#include "base/thread_registry.h"
#include "context/launcher_context.h"
#include "download/http_downloader.h"
#include "update/prepare_state.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::ui {

void EngineController::StartGameRun(bool launchAfter) { update::StartRun(services_, launchAfter); }

void EngineController::CheckLauncher() { update::RestartUpdateFlow(services_); }

void EngineController::RepairGame() { update::RepairGame(services_); }

void EngineController::TogglePause() {
  // The task captures the engine rather than this controller, so it does not need the controller
  // to exist when it runs.
  download::HttpDownloader* engine = &services_.engine;
  base::PostTask(base::kWorkerThreadId, [engine] { engine->TogglePause(); });
}

void EngineController::StartPreDownload() {
  services_.context.preDownload.wanted = true;
  update::StartPreDownload(services_);
}

void EngineController::SetPreDownloadPausedByUser(bool paused) {
  services_.context.preDownload.pausedByUser = paused;
}

void EngineController::SetGamePath(const std::string& folder) {
  context::LauncherContext& context = services_.context;
  // The new folder is set first, so the save and the change notice both come after it.
  context.SetGamePath(folder);
  context.SaveSettings();
  context.GameFolderChanged();
}

void EngineController::ApplySettings(const context::LocalSettings& changed) {
  services_.context.ApplySettings(changed);
}

void EngineController::RegisterGameWindow(int64_t handle) {
  services_.context.RegisterGameWindow(handle);
}

void EngineController::TellGameWindows(uint32_t message, int64_t wParam, int64_t lParam) {
  update::UpdateServices* services = &services_;
  base::PostTask(base::kWorkerThreadId, [services, message, wParam, lParam] {
    update::PostToGameWindows(*services, message, wParam, lParam);
  });
}

ImageFetch EngineController::ImageFetcher() {
  download::HttpDownloader* engine = &services_.engine;
  // The returned function can be kept and called without the controller; it needs only the engine.
  return [engine](const std::string& url, std::function<void(bool, std::string)> done) {
    base::PostTask(base::kWorkerThreadId, [engine, url, done] {
      download::HttpRequest request;
      request.kind = download::RequestKind::kDocument;
      request.url = url;
      engine->StartRequest(std::move(request), [done](download::HttpResponse response) {
        // Both tests are needed: a 404 page arrives with CURLE_OK yet is no image. The body is
        // passed on even when ok is false, and nothing here moves the call back to the thread that
        // asked.
        const bool ok = response.result == CURLE_OK && response.status == 200;
        done(ok, std::move(response.body));
      });
    });
  };
}

}  // namespace kvx::ui
