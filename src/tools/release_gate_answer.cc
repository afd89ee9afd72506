/*
 * Builds the gate answer as JSON in two layers: the optional settings are gathered in an inner
 * object, which is turned into text and stored as one string beside the game's host list.
 */
#include "tools/release_gate_answer.h"

#include "base/json_util.h"

namespace kvx::tools {
namespace {

Json::Value HostList(const std::vector<std::string>& hosts) {
  // Typed as an array from the start, so no hosts give [] and not null.
  Json::Value list(Json::arrayValue);
  for (const std::string& host : hosts) list.append(host);
  return list;
}

}  // namespace

std::string FormatGateAnswer(const GateAnswerOptions& options) {
  Json::Value others(Json::objectValue);
  others["DlcAddr"] =
      HostList(options.launcherHosts.empty() ? options.gameHosts : options.launcherHosts);
  others["PatchOption"] = options.patchOption;
  // Tests whether a value is present, not whether it is true: a stored false is still written.
  if (options.useWebExtraParam) others["UseWebExtraParam"] = *options.useWebExtraParam;
  if (options.preDownloadCheck) others["PreDlcCheck"] = *options.preDownloadCheck;
  if (!options.forceUpdateLauncher.empty()) {
    others["ForceUpdateLauncher"] = options.forceUpdateLauncher;
  }
  if (!options.activityAddress.empty()) others["ActivityAddr"] = options.activityAddress;
  if (!options.preDownloadHosts.empty()) {
    others["PreDlcAddr"] = HostList(options.preDownloadHosts);
  }
  if (options.transToGame) others["TransToGame"] = *options.transToGame;

  Json::Value answer(Json::objectValue);
  answer["DlcAddr"] = HostList(options.gameHosts);
  // The launcher reads "Others" as a string holding JSON.
  answer["Others"] = base::FormatJsonCompact(others);
  return base::FormatJson(answer);
}

}  // namespace kvx::tools
