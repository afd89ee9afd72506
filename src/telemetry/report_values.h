// The values every report carries, and the ones only some reports read. A
// snapshot taken on the worker when a report is built: the builders are pure
// functions of it, so what a receiver gets is decided in one place.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::telemetry {

// The game's identifier in every report.
inline constexpr const char* kGameId = "_KVX_GAME_VN";
// The application name of click events.
inline constexpr const char* kAppName = "com.quorvexgames.kvx.pc.vn";

struct CommonValues {
  std::string machineGuid;
  std::string pcId;
  std::string installPackageType;
  std::string gid;
  std::string language;   // e.g. "en"
  std::string eventDate;  // UTC "YYYY-MM-DD"
  std::string eventTime;  // UTC "YYYY-MM-DD hh:mm:ss"
  uint32_t unixSeconds = 0;
  std::string osVersion;
  std::string cpuName;
  std::string ipAddress;
};

// The engine's figures of the current run.
struct SpeedFigures {
  double highestSpeed = 0;  // bytes per second
  double lowestSpeed = 0;   // bytes per second; the reset value when never taken
  std::string lowestSpeedLocation;
};

// What the launcher detail and launcher reports read beyond the common values.
struct RunValues {
  std::string gameVersion;
  std::string remoteGameVersion;
  std::string lastRemoteVersion;
  std::string country;  // ISO 3166 code of the default locale; empty when unknown
  std::string installGamePath;
  std::string installLauncherPath;
  double leftCapacityBytes = 0;  // free to the user on the game's drive
  int32_t downloadSpeedSetting = 0;
  std::string systemName;      // operating system product name
  std::string systemLanguage;  // the language the skin kit started with
  std::string preDownloadVersion;
  // CompareReleaseVersions(preDownloadVersion, gameVersion, remoteGameVersion).
  int preDownloadAdmissible = 0;
  bool gameRunning = false;
  SpeedFigures speed;
};

// Fills the date and time values of `values` from seconds since 1970 (UTC).
void SetEventTime(int64_t unixSeconds, CommonValues* values);

}  // namespace kvx::telemetry
