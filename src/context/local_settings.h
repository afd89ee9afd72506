// The player's settings ("EnvConfig.json") and the first-install statistics
// ("Log.json"), and their JSON forms.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kvx::context {

struct LocalSettings {
  int32_t languageType = 0;  // index into the language table
  std::string gamePath;      // install folder of the game
  bool closeToHide = false;
  bool autoUpdate = true;
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;  // KB/s, used while downloadLimit is on
  bool predlcLimit = false;
  int32_t predlcSpeed = 4096;  // KB/s, used while predlcLimit is on
  bool automaticStart = false;
  std::string languageCode = "en";  // derived from languageType, not stored
};

struct InstallLog {
  bool firstInstall = true;
  int64_t downloadSize = 0;
  int64_t downloadSpeed = 0;
  int64_t downloadTime = 0;
  std::string downloadVersion;
};

// Takes each key of `root` whose value has the right kind and keeps the
// current field otherwise: integers that fit 32 bits (a real without fraction
// counts), gamePath only as a string, switches only as JSON booleans.
void ReadSettingsJson(const Json::Value& root, LocalSettings* settings);
// The nine stored keys.
Json::Value SettingsToJson(const LocalSettings& settings);

// As above; the counters only as non-negative 64-bit integers (a real without
// fraction counts), downloadVersion only as a string.
void ReadInstallLogJson(const Json::Value& root, InstallLog* log);
Json::Value InstallLogToJson(const InstallLog& log);

}  // namespace kvx::context
