// The process's report sender and its connection to the context.
#pragma once

#include "telemetry/report_sender.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::telemetry {

// The endpoints the context's server settings name (or the built-in ones).
ReportEndpoints EndpointsFromContext(const context::LauncherContext& context);

// The process-wide sender over download::Downloader(), with the endpoints of
// context::Context(); created on first use and never destroyed.
ReportSender& Reports();

}  // namespace kvx::telemetry
