// The answer of a gate service, as a static file that an ordinary web server
// can serve at "get/urls" (the launcher's query string is then ignored).
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace kvx::tools {

struct GateAnswerOptions {
  std::vector<std::string> gameHosts;         // "DlcAddr": the game's file servers
  std::vector<std::string> launcherHosts;     // "Others"."DlcAddr"; the game hosts when empty
  int patchOption = 2;                        // "PatchOption"; 2 is the launcher's own default
  std::optional<bool> useWebExtraParam;       // "UseWebExtraParam"
  std::optional<bool> preDownloadCheck;       // "PreDlcCheck"
  std::string forceUpdateLauncher;            // "ForceUpdateLauncher", left out when empty
  std::string activityAddress;                // "ActivityAddr", left out when empty
  std::vector<std::string> preDownloadHosts;  // "PreDlcAddr", left out when empty
  std::optional<Json::Value> transToGame;     // "TransToGame"
};

// {"DlcAddr": [...], "Others": "<JSON object as text>"}, tab-indented.
std::string FormatGateAnswer(const GateAnswerOptions& options);

}  // namespace kvx::tools
