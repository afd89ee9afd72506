// The five report kinds as the tracking and attribution endpoints receive
// them: one-line JSON objects with sorted keys and string values, and the
// click event's query string.
#pragma once

#include <string>

#include "telemetry/report_values.h"

namespace kvx::telemetry {

// "qvrolepcstarteruiclick": a button or link the player used.
std::string BuildUiClickReport(const CommonValues& common, const std::string& uiType,
                               const std::string& action);

// "qvrolepclauncherdetail": a download step. The statistics keys (speed,
// size, download time, lowest and highest speed) only for steps "15",
// "17" and "22".
std::string BuildLauncherDetailReport(const CommonValues& common, const RunValues& run,
                                      const std::string& step, const std::string& speed,
                                      const std::string& size, const std::string& time);

// "qvrolepclauncher": what the launcher did. `step` "pre_install" adds
// "if_install_play" (see IfInstallPlay) and empties the detail "rungame".
std::string BuildLauncherReport(const CommonValues& common, const RunValues& run,
                                const std::string& detail, const std::string& speed,
                                const std::string& size, const std::string& action,
                                const std::string& step);

// "qvrolepcstartersetting": a settings change; a word is left out when empty.
std::string BuildSettingsReport(const CommonValues& common, const std::string& autostartWord,
                                const std::string& closeWord, int32_t downloadCap,
                                int32_t preDownloadCap);

// The attribution callback's query string. The value pairs only for the
// events that carry download statistics. Every value is percent-encoded.
std::string BuildClickEventQuery(const CommonValues& common, const RunValues& run,
                                 const std::string& event, const std::string& value1,
                                 const std::string& value2, const std::string& value3);

// "-1" without an offered pre-download or when the offer is not
// admissible; else "1" when the game runs or is being started ("rungame"),
// "0" otherwise.
std::string IfInstallPlay(const RunValues& run, bool rungame);

// Every byte except letters, digits and "-._~" as %XX.
std::string EncodeQueryValue(const std::string& value);

}  // namespace kvx::telemetry
