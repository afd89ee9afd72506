#include "download/downloader_instance.h"

#include "context/launcher_context.h"

namespace kvx::download {

void ConnectToContext(context::LauncherContext& context, HttpDownloader& engine) {
  context.hooks.initDownloader = [&engine] { engine.InitDownloader(); };
  context.hooks.stopDownloader = [&engine] { engine.Shutdown(); };
  context.hooks.applySpeedLimit = [&engine](int mode) { engine.ApplySpeedLimit(mode); };
}

HttpDownloader& Downloader() {
  // Never destroyed: the worker may still use it while the process ends.
  static HttpDownloader* const engine = [] {
    auto* created = new HttpDownloader(context::Context());
    ConnectToContext(context::Context(), *created);
    return created;
  }();
  return *engine;
}

}  // namespace kvx::download
