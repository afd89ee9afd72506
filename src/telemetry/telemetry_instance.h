// The launcher's telemetry: the one place that reads report values from the
// context, the platform and the download engine; the connection of the
// context's and the engine's report hooks to the builders; the process-wide
// instance.
#pragma once

#include "telemetry/telemetry.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::download {
class HttpDownloader;
}

namespace kvx::telemetry {

// Values as the context and the engine hold them when a report is built;
// reports are on unless "setting.json" says "Telemetry": false. Both must
// outlive the source.
ReportValueSource ValuesFromContext(context::LauncherContext& context,
                                    const download::HttpDownloader& engine);

// Points the engine's report hooks (download statistics, pause and resume)
// and the context's (settings change, game start) at `telemetry`, which
// must outlive the worker.
void ConnectTelemetry(Telemetry& telemetry, context::LauncherContext& context,
                      download::HttpDownloader& engine);

// The process's telemetry over Reports(), with the values of
// context::Context() and download::Downloader(); created and connected on
// first use and never destroyed.
Telemetry& ProcessTelemetry();

}  // namespace kvx::telemetry
