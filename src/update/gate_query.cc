#include "update/gate_query.h"

#include <algorithm>
#include <cctype>

#include "context/machine_id.h"
#include "update/state.h"

namespace kvx::update {

std::string BuildGateQuery(const context::LauncherContext& context,
                           const std::string& deviceId) {
  std::string query = "get/urls?key=";
  query += context.gateKey.empty() ? "RUZ10EZ_" + context.gameVersion : context.gateKey;
  query += "&udid=" + deviceId;
  if (context.qaGate) query += "&is_qa=true";
  std::erase_if(query, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return query;
}

std::string BuildGateQuery(const context::LauncherContext& context) {
  return BuildGateQuery(context, context::PcId());
}

std::string PatchPath(const context::LauncherContext& context, int32_t target,
                      const std::string& name) {
  std::string version = context.gameVersion;
  if (target == kLauncherTarget) {
    version = context.launcherVersion;
    std::replace(version.begin(), version.end(), '.', '_');
  }
  return "patchs/" + version + "/" + name;
}

}  // namespace kvx::update
