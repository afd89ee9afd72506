// The telemetry calls of the windows (launcher detail, click event, UI
// click, launcher step). The launcher binds them to its telemetry; a test
// records them. The windows raise them through the player report helpers
// (telemetry/player_reports.h), one helper per action.
#pragma once

#include "telemetry/player_reports.h"

namespace kvx::ui {

using UiReports = telemetry::ReportCalls;

}  // namespace kvx::ui
