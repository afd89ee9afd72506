/*
 * Telemetry values are turned into finished text here, and nothing is sent or remembered.
 * SetEventTime has to fill the time fields of CommonValues first, since the builders copy them as
 * they stand. The JSON builders start from ReportObject, add their own keys and end in
 * FormatJsonCompact. The click event takes another path: it becomes a query string whose values
 * are encoded one by one.
 */
#include "telemetry/report_builders.h"

#include <json/value.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/json_util.h"
#include "base/string_util.h"

namespace kvx::telemetry {

namespace {

// Fixed notation with three digits after the point, so 1.5 becomes "1.500" and 0 becomes "0.000";
// the buffer holds at most 63 characters.
std::string ThreeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", value);
  return text;
}

// Divides by 1024 * 1024, so 1572864 bytes per second is reported as "1.500".
std::string MebibytesPerSecond(double bytesPerSecond) {
  return ThreeDecimals(bytesPerSecond / 1048576.0);
}

// The game button's codes "14", "16", "18" and "20" are not in this set, so the figures passed
// with them never reach the report.
bool StepHasStatistics(const std::string& step) {
  return step == "15" || step == "17" || step == "22";
}

// The event names raised by the player's buttons are not listed, so their values are dropped from
// the query rather than sent empty.
bool EventHasStatistics(const std::string& event) {
  return event == "click_launch_pause_game" || event == "download_game_finish" ||
         event == "update_game_finish";
}

// The members every JSON report starts from.
Json::Value ReportObject(const CommonValues& common, const char* logType) {
  // The object keeps its members sorted by key, so the order of assignments here and in the
  // builders does not affect the output.
  Json::Value report(Json::objectValue);
  report["event_date"] = common.eventDate;
  report["event_time"] = common.eventTime;
  report["game_id"] = kGameId;
  report["install_package_type"] = common.installPackageType;
  report["log_type"] = logType;
  return report;
}

}  // namespace

void SetEventTime(int64_t unixSeconds, CommonValues* values) {
  // The calendar of <chrono>: the same on every system (Windows has no
  // gmtime_r) and free of the C library's shared state.
  using namespace std::chrono;
  const sys_seconds instant{seconds(unixSeconds)};
  // Rounding down rather than toward zero keeps the clock part non-negative before 1970 too: -1
  // gives day 1969-12-31 and clock 23:59:59.
  const auto day = floor<days>(instant);
  const year_month_day calendar{day};
  const hh_mm_ss clock{instant - day};
  char date[32];
  char time[64];
  std::snprintf(date, sizeof(date), "%4d-%02u-%02u", static_cast<int>(calendar.year()),
                static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()));
  // The time text repeats the date in front: 86400 gives the date "1970-01-02" and the time
  // "1970-01-02 00:00:00".
  std::snprintf(time, sizeof(time), "%s %02d:%02d:%02d", date,
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  values->eventDate = date;
  values->eventTime = time;
  values->unixSeconds = static_cast<uint32_t>(unixSeconds);
}

std::string BuildUiClickReport(const CommonValues& common, const std::string& uiType,
                               const std::string& action) {
  Json::Value report = ReportObject(common, "qvrolepcstarteruiclick");
  // Only the action is lowercased; the UI type goes out as the caller spelled it.
  report["action"] = base::ToLowerAscii(action);
  report["pc_id"] = common.pcId;
  report["uitype"] = uiType;
  return base::FormatJsonCompact(report);
}

std::string BuildLauncherDetailReport(const CommonValues& common, const RunValues& run,
                                      const std::string& step, const std::string& speed,
                                      const std::string& size, const std::string& time) {
  Json::Value report = ReportObject(common, "qvrolepclauncherdetail");
  report["action_id"] = step;
  report["channel"] = common.gid;
  // An unknown country leaves the key out altogether, whereas the other values here are written
  // even when empty.
  if (!run.country.empty()) report["country"] = run.country;
  report["cpu"] = common.cpuName;
  report["download_game_version"] = run.remoteGameVersion;
  report["game_version"] = run.gameVersion;
  // Carries the same value as "machine_guid" below, so both keys change together.
  report["idfa"] = common.machineGuid;
  report["language"] = common.language;
  report["machine_guid"] = common.machineGuid;
  report["system_type"] = "win";
  report["system_ver"] = common.osVersion;
  // For other steps these six keys are absent, and the speed, size and time arguments are ignored.
  if (StepHasStatistics(step)) {
    report["download_time"] = time;
    report["highest_speed"] = MebibytesPerSecond(run.speed.highestSpeed);
    report["lowest_speed"] = MebibytesPerSecond(run.speed.lowestSpeed);
    report["lowest_speed_location"] = run.speed.lowestSpeedLocation;
    report["size"] = size;
    report["speed"] = speed;
  }
  return base::FormatJsonCompact(report);
}

std::string IfInstallPlay(const RunValues& run, bool rungame) {
  // Only the exact value 1 counts as admissible; any other number gives "-1", even while the game
  // runs.
  if (run.preDownloadVersion.empty() || run.preDownloadAdmissible != 1) return "-1";
  return rungame || run.gameRunning ? "1" : "0";
}

std::string BuildLauncherReport(const CommonValues& common, const RunValues& run,
                                const std::string& detail, const std::string& speed,
                                const std::string& size, const std::string& action,
                                const std::string& step) {
  Json::Value report = ReportObject(common, "qvrolepclauncher");
  std::string printInfo = detail;
  // The step is compared as passed, before the lowercasing further down, so callers must spell it
  // exactly like this. With any other step the detail "rungame" stays in "print_info" as ordinary
  // text.
  if (step == "pre_install") {
    const bool rungame = detail == "rungame";
    if (rungame) printInfo.clear();
    report["if_install_play"] = IfInstallPlay(run, rungame);
  }
  report["action_type"] = base::ToLowerAscii(action);
  // Taken from lastRemoteVersion, while the detail report fills the same key from
  // remoteGameVersion.
  report["download_game_version"] = run.lastRemoteVersion;
  report["game_version"] = run.gameVersion;
  report["highest_speed"] = MebibytesPerSecond(run.speed.highestSpeed);
  report["install_game_path"] = run.installGamePath;
  report["install_launcher_path"] = run.installLauncherPath;
  report["ip"] = common.ipAddress;
  report["language"] = common.language;
  // Bytes to GiB; the floating-point divisor keeps the fraction, so 1610612736 bytes become
  // "1.500".
  report["left_capacity"] = ThreeDecimals(run.leftCapacityBytes / 1073741824.0);
  report["limit_speed"] = std::to_string(run.downloadSpeedSetting);
  report["lowest_speed"] = MebibytesPerSecond(run.speed.lowestSpeed);
  report["lowest_speed_location"] = run.speed.lowestSpeedLocation;
  report["machine_guid"] = common.machineGuid;
  report["pc_id"] = common.pcId;
  report["print_info"] = printInfo;
  report["size"] = size;
  report["speed"] = speed;
  report["step"] = base::ToLowerAscii(step);
  report["system"] = run.systemName;
  report["system_language"] = run.systemLanguage;
  return base::FormatJsonCompact(report);
}

std::string BuildSettingsReport(const CommonValues& common, const std::string& autostartWord,
                                const std::string& closeWord, int32_t downloadCap,
                                int32_t preDownloadCap) {
  Json::Value report = ReportObject(common, "qvrolepcstartersetting");
  // The two words are optional, but both caps are written each time, a zero as "0".
  if (!closeWord.empty()) report["close_set"] = closeWord;
  if (!autostartWord.empty()) report["if_autostart"] = autostartWord;
  report["install_speed_limit"] = std::to_string(downloadCap);
  report["language"] = common.language;
  report["machine_guid"] = common.machineGuid;
  report["pc_id"] = common.pcId;
  report["pre_install_speed_limit"] = std::to_string(preDownloadCap);
  return base::FormatJsonCompact(report);
}

std::string EncodeQueryValue(const std::string& value) { return base::PercentEncode(value); }

std::string BuildClickEventQuery(const CommonValues& common, const RunValues& run,
                                 const std::string& event, const std::string& value1,
                                 const std::string& value2, const std::string& value3) {
  // The first pair is written without a separator, which lets `add` put '&' before each later one.
  // Keys are appended unencoded and so must be plain literals; values may hold anything, as an '&'
  // inside one becomes %26.
  std::string query = "activity_kind=pc_starter";
  const auto add = [&query](const char* key, const std::string& value) {
    query += '&';
    query += key;
    query += '=';
    query += EncodeQueryValue(value);
  };
  add("install_package_type", common.installPackageType);
  add("uuid", common.machineGuid);
  add("gid", common.gid);
  add("app_version", run.gameVersion);
  // Three keys share the one application name.
  add("app_id", kAppName);
  add("app_name", kAppName);
  add("package_name", kAppName);
  add("created_at", std::to_string(common.unixSeconds));
  add("store", "pc");
  add("game_id", kGameId);
  add("ip_address", common.ipAddress);
  add("language", common.language);
  add("os_version", common.osVersion);
  add("event_name", event);
  if (EventHasStatistics(event)) {
    add("event_value1", value1);
    add("event_value2", value2);
    add("event_value3", value3);
  }
  add("cpu_type", common.cpuName);
  return query;
}

}  // namespace kvx::telemetry
