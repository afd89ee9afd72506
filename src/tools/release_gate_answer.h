// The answer of a gate service, as a static file that an ordinary web server
// can serve at "get/urls" (the launcher's query string is then ignored).
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace kvx::tools {

struct GateAnswerOptions {
  std::vector<std::string> game_hosts;          // "DlcAddr": the game's file servers
  std::vector<std::string> launcher_hosts;      // "Others"."DlcAddr"; the game hosts when empty
  int patch_option = 2;                         // "PatchOption"; 2 is the launcher's own default
  std::optional<bool> use_web_extra_param;      // "UseWebExtraParam"
  std::optional<bool> pre_download_check;       // "PreDlcCheck"
  std::string force_update_launcher;            // "ForceUpdateLauncher", left out when empty
  std::string activity_address;                 // "ActivityAddr", left out when empty
  std::vector<std::string> pre_download_hosts;  // "PreDlcAddr", left out when empty
  std::optional<Json::Value> trans_to_game;     // "TransToGame"
};

// {"DlcAddr": [...], "Others": "<JSON object as text>"}, tab-indented.
std::string FormatGateAnswer(const GateAnswerOptions& options);

}  // namespace kvx::tools
