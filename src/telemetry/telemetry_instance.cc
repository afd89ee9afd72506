/*
 * Fills reports from the live context, the platform and the download engine, and routes the hooks
 * of the context and the engine back into the telemetry. ProcessTelemetry builds the one instance:
 * ValuesFromContext gives it functions that read the context anew at each call, then
 * ConnectTelemetry points the hooks at it. From then on a hook call becomes a report, whose task
 * calls CommonFromContext and, where needed, RunFromContext on the worker.
 */
#include "telemetry/telemetry_instance.h"

#include <cstdint>
#include <ctime>

#include "context/launcher_context.h"
#include "context/machine_id.h"
#include "download/downloader_instance.h"
#include "platform/platform.h"
#include "telemetry/report_sender_instance.h"
#include "versionmap/version_map.h"

namespace kvx::telemetry {

namespace {

// Values of the machine that do not change while the launcher runs, read
// once: some of them come from files (/proc/cpuinfo, /etc/os-release).
struct MachineValues {
  std::string machineGuid;
  std::string osVersion;
  std::string cpuName;
  std::string systemName;
};

const MachineValues& Machine() {
  // The initializers follow the field order of MachineValues. All four are strings, so a swap
  // would compile and put values under the wrong names.
  static const MachineValues values{platform::MachineGuid(), platform::OsVersion(),
                                    platform::CpuName(), platform::OsProductName()};
  return values;
}

CommonValues CommonFromContext(context::LauncherContext& context) {
  const MachineValues& machine = Machine();
  CommonValues values;
  values.machineGuid = machine.machineGuid;
  values.pcId = context::PcId();
  values.installPackageType = context.server.installPackageType;
  values.gid = context.gid;
  values.language = context.SettingsSnapshot().languageCode;
  // Date, time and seconds come from one clock reading, so they cannot disagree around midnight.
  SetEventTime(static_cast<int64_t>(std::time(nullptr)), &values);
  values.osVersion = machine.osVersion;
  values.cpuName = machine.cpuName;
  values.ipAddress = context.GetLocalIp();
  return values;
}

double FreeBytesOf(const std::string& folder) {
  uint64_t bytes = 0;
  // An empty folder or a failed query gives 0, so 0 can mean unknown as well as full.
  if (folder.empty() || !platform::FreeDiskSpace(folder, &bytes)) return 0;
  return static_cast<double>(bytes);
}

SpeedFigures SpeedOf(const download::HttpDownloader& engine) {
  const download::SpeedStatistics& stats = engine.statistics();
  SpeedFigures speed;
  speed.highestSpeed = static_cast<double>(stats.highestSpeed());
  speed.lowestSpeed = static_cast<double>(stats.lowestSpeed());
  speed.lowestSpeedLocation = stats.lowestSpeedLocation();
  return speed;
}

RunValues RunFromContext(context::LauncherContext& context,
                         const download::HttpDownloader& engine) {
  // Reports are made on both threads.
  const context::Versions versions = context.VersionsSnapshot();
  RunValues values;
  values.gameVersion = versions.game;
  values.remoteGameVersion = versions.remoteGame;
  values.lastRemoteVersion = versions.lastRemote;
  values.country = platform::DefaultLocaleCountry();
  values.installGamePath = context.GamePath();
  values.installLauncherPath = context.LauncherFolder();
  // Needs installGamePath filled in above; an empty path would give 0.
  values.leftCapacityBytes = FreeBytesOf(values.installGamePath);
  values.downloadSpeedSetting = context.SettingsSnapshot().downloadSpeed;
  values.systemName = Machine().systemName;
  values.systemLanguage = context.skinKit.startLanguage;
  values.preDownloadVersion = context.preDownload.Version();
  // Compares the same version copies that the report carries, so the result fits the versions sent
  // beside it even if the context changes meanwhile. preDownloadVersion must be set before this
  // line.
  values.preDownloadAdmissible = versionmap::CompareReleaseVersions(
      values.preDownloadVersion, versions.game, versions.remoteGame);
  values.gameRunning = platform::IsInstanceLockHeld(context::kGameInstanceLockName);
  values.speed = SpeedOf(engine);
  return values;
}

}  // namespace

ReportValueSource ValuesFromContext(context::LauncherContext& context,
                                    const download::HttpDownloader& engine) {
  ReportValueSource source;
  // The lambdas hold references, so a setting or version changed later shows in the next report.
  // This one runs on the thread that raises the report, the other two on the worker.
  source.enabled = [&context] { return context.server.telemetry; };
  source.common = [&context] { return CommonFromContext(context); };
  source.run = [&context, &engine] { return RunFromContext(context, engine); };
  return source;
}

void ConnectTelemetry(Telemetry& telemetry, context::LauncherContext& context,
                      download::HttpDownloader& engine) {
  download::DownloadReportHooks hooks;
  hooks.launcher = [&telemetry](const std::string& detail, const std::string& speed,
                                const std::string& size, const std::string& action,
                                const std::string& step, bool sendNow) {
    telemetry.ReportLauncher(detail, speed, size, action, step, sendNow);
  };
  hooks.launcherDetail = [&telemetry](const std::string& step, const std::string& speed,
                                      const std::string& size, const std::string& time) {
    telemetry.ReportLauncherDetail(step, speed, size, time);
  };
  hooks.clickEvent = [&telemetry](const std::string& event, const std::string& value1,
                                  const std::string& value2, const std::string& value3) {
    telemetry.ReportClickEvent(event, value1, value2, value3);
  };
  engine.SetReportHooks(std::move(hooks));
  context.hooks.reportSettings = [&telemetry](const context::SettingsReport& report) {
    telemetry.ReportSettings(report.autostartWord, report.closeToHideWord, report.downloadCap,
                             report.predlcCap);
  };
  context.hooks.reportGameStart = [&telemetry](const std::string& detail, const std::string& step) {
    // A game start passes no speed, size or action, so these go empty; false queues the report
    // instead of sending it at once.
    telemetry.ReportLauncher(detail, "", "", "", step, false);
  };
}

Telemetry& ProcessTelemetry() {
  // Never destroyed, like the sender and the engine it uses.
  static Telemetry* const telemetry = [] {
    context::LauncherContext& context = context::Context();
    download::HttpDownloader& engine = download::Downloader();
    // The object must exist before the hooks can refer to it. Both steps run inside the static's
    // initializer, so the hooks are connected just once and no caller gets the instance before
    // they are in place.
    auto* created = new Telemetry(Reports(), ValuesFromContext(context, engine));
    ConnectTelemetry(*created, context, engine);
    return created;
  }();
  return *telemetry;
}

}  // namespace kvx::telemetry
