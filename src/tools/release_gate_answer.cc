#include "tools/release_gate_answer.h"

#include "base/json_util.h"

namespace kvx::tools {
namespace {

Json::Value HostList(const std::vector<std::string>& hosts) {
  Json::Value list(Json::arrayValue);
  for (const std::string& host : hosts) list.append(host);
  return list;
}

}  // namespace

std::string FormatGateAnswer(const GateAnswerOptions& options) {
  Json::Value others(Json::objectValue);
  others["DlcAddr"] =
      HostList(options.launcher_hosts.empty() ? options.game_hosts : options.launcher_hosts);
  others["PatchOption"] = options.patch_option;
  if (options.use_web_extra_param) others["UseWebExtraParam"] = *options.use_web_extra_param;
  if (options.pre_download_check) others["PreDlcCheck"] = *options.pre_download_check;
  if (!options.force_update_launcher.empty()) {
    others["ForceUpdateLauncher"] = options.force_update_launcher;
  }
  if (!options.activity_address.empty()) others["ActivityAddr"] = options.activity_address;
  if (!options.pre_download_hosts.empty()) {
    others["PreDlcAddr"] = HostList(options.pre_download_hosts);
  }
  if (options.trans_to_game) others["TransToGame"] = *options.trans_to_game;

  Json::Value answer(Json::objectValue);
  answer["DlcAddr"] = HostList(options.game_hosts);
  // The launcher reads "Others" as a string holding JSON.
  answer["Others"] = base::FormatJsonCompact(others);
  return base::FormatJson(answer);
}

}  // namespace kvx::tools
