// "setting.json" (gate, download, activity and tracking addresses, timing)
// and "extra_config.txt" (install package type), both in the "save" folder
// and both optional: without them the built-in deployment defaults apply.
// Read once at start-up on the UI thread; read-only afterwards.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::context {

struct ServerSettings {
  std::string gateKey;                // "GateKey"
  std::vector<std::string> gateUrls;  // "GateURLs"
  bool qaGate = false;                // "QaGate"
  std::vector<std::string> dlcUrls;   // "DlcURLs"
  std::string activityUrl;            // "ActivityURL"
  int32_t refreshInterval = 0;        // "RefreshInterval", minutes
  int32_t updateInterval = 0;         // "UpdateInterval", minutes
  std::string trackUrl;               // "TrackURL"
  std::string callbackUrl;            // "CallbackURL"
  // "Telemetry": false turns every report off (nothing is built or sent).
  bool telemetry = true;
  // PEM bundle added to the trusted TLS roots ("CaFile").
  std::string caFile;
  // "install_package_type" of "extra_config.txt".
  std::string installPackageType;

  // Gate base URLs in use: gateUrls, or the built-in list when it is empty.
  std::vector<std::string> GateHostList() const;
  // trackUrl, or the built-in tracking endpoint when it is empty.
  std::string TrackUrl() const;
  // callbackUrl, or the built-in attribution endpoint when it is empty.
  std::string CallbackUrl() const;
};

// Applies a parsed "setting.json". A key that is absent or null leaves its
// field alone; scalar keys take any string, number or bool converted to the
// field's kind, and ignore objects and arrays; "GateURLs" and "DlcURLs" take
// an array (elements that do not convert are skipped) or a single value and
// append to the list. "CaFile" is taken only as a string. "Telemetry" takes
// a bool, a number (0 is off) or the words true/false, on/off, yes/no;
// anything else leaves reports on.
void ApplyServerSettings(const Json::Value& root, ServerSettings* settings);

// Applies a parsed "extra_config.txt": "install_package_type" when a string.
void ApplyExtraConfig(const Json::Value& root, ServerSettings* settings);

}  // namespace kvx::context
