/*
 * Creates the engine on first use and ties it to the launcher context in both directions. The
 * configuration carries plain values copied at start-up and functions that read the context
 * whenever the engine calls them, while the progress sink publishes engine events back. Connecting
 * only installs hooks; the configuration is built when the context calls initDownloader.
 */
#include "download/downloader_instance.h"

#include <memory>

#include "context/launcher_context.h"

namespace kvx::download {

DownloaderConfig ConfigFromContext(context::LauncherContext& context) {
  DownloaderConfig config;
  config.saveFolder = context.SaveFolder();
  config.gateHosts = context.server.GateHostList();
  config.dlcUrls = context.server.dlcUrls;
  config.caFile = context.server.caFile;
  config.speedCap = [&context](int mode) {
    // The switch and the speed come from one snapshot, so they belong to the same moment.
    const context::LocalSettings settings = context.SettingsSnapshot();
    return mode == 1 ? PerTransferCap(settings.predlcLimit, settings.predlcSpeed)
                     : PerTransferCap(settings.downloadLimit, settings.downloadSpeed);
  };
  config.tickQuery = [&context] { return context.gate.useWebExtraParam; };
  config.nowMs = [&context] { return context.clock().NowMs(); };
  config.downloadLog.loggedSize = [&context] { return context.installLog.downloadSize; };
  config.downloadLog.record = [&context](int64_t averageSpeed, int64_t size, int seconds) {
    context::InstallLog& log = context.installLog;
    log.downloadSpeed = averageSpeed;
    log.downloadSize = size;
    log.downloadTime += seconds;
  };
  return config;
}

void ConnectToContext(context::LauncherContext& context, HttpDownloader& engine) {
  engine.SetProgressSink(std::make_shared<EngineEventSink>(
      [&context](context::EngineEvent event) { context.Publish(std::move(event)); },
      [&context] {
        return context.preDownload.stage == context::kStageDownload
                   ? context::DownloadRun::kPreDownload
                   : context::DownloadRun::kUpdate;
      }));
  context.hooks.initDownloader = [&context, &engine] {
    engine.InitDownloader(ConfigFromContext(context));
  };
  context.hooks.stopDownloader = [&engine] { engine.Shutdown(); };
  context.hooks.applySpeedLimit = [&engine](int mode) { engine.ApplySpeedLimit(mode); };
}

HttpDownloader& Downloader() {
  // Never destroyed: the worker may still use it while the process ends.
  static HttpDownloader* const engine = [] {
    auto* created = new HttpDownloader();
    // Connected inside the static initialiser, which runs once even when several threads arrive
    // together, so no caller gets an engine without its hooks.
    ConnectToContext(context::Context(), *created);
    return created;
  }();
  return *engine;
}

}  // namespace kvx::download
