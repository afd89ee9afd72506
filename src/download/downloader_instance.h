// The process's download engine and its connection to the context: the one
// place where the engine's configuration and progress sink are taken from
// the launcher context.
#pragma once

#include "download/downloader_config.h"
#include "download/http_downloader.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::download {

// The engine's configuration as the context holds it now: save folder, gate
// list, "DlcURLs", "CaFile", and functions that read the player's speed caps,
// the gate's "?t=" switch, the clock and the install log while the engine
// runs. `context` must outlive the engine.
DownloaderConfig ConfigFromContext(context::LauncherContext& context);

// Sends the engine's figures to the context's main window and points the
// context's download hooks (start-up, shut-down, speed caps) at `engine`.
// Both must live until the worker has shut down.
void ConnectToContext(context::LauncherContext& context, HttpDownloader& engine);

// The process-wide engine for context::Context(), created and connected on
// first use and never destroyed. Call it once before the worker starts so
// the worker's start-up initialises it.
HttpDownloader& Downloader();

}  // namespace kvx::download
