// The process's download engine and its connection to the context.
#pragma once

#include "download/http_downloader.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::download {

// Points the context's download hooks (start-up, shut-down, speed caps) at
// `engine`. Both must live until the worker has shut down.
void ConnectToContext(context::LauncherContext& context, HttpDownloader& engine);

// The process-wide engine for context::Context(), created and connected on
// first use and never destroyed. Call it once before the worker starts so
// the worker's start-up initialises it.
HttpDownloader& Downloader();

}  // namespace kvx::download
