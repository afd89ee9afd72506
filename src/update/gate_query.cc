/*
 * Builds the relative request paths for the gate and for patch folders from the versions and
 * server settings in the context.
 */
#include "update/gate_query.h"

#include <algorithm>
#include <cctype>

#include "context/machine_id.h"
#include "update/state.h"

namespace kvx::update {

std::string BuildGateQuery(const context::LauncherContext& context, const std::string& deviceId) {
  std::string query = "get/urls?key=";
  query +=
      context.server.gateKey.empty() ? "RUZ10EZ_" + context.versions.game : context.server.gateKey;
  query += "&udid=" + deviceId;
  if (context.server.qaGate) query += "&is_qa=true";
  // Runs over the finished query, so white space inside the key, version or device id goes too.
  std::erase_if(query, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return query;
}

std::string BuildGateQuery(const context::LauncherContext& context) {
  return BuildGateQuery(context, context::PcId());
}

std::string PatchPath(const context::LauncherContext& context, int32_t target,
                      const std::string& name) {
  std::string version = context.versions.game;
  if (target == kLauncherTarget) {
    // Launcher version 1.2.3 gives "patchs/1_2_3/<name>"; a game version is used unchanged.
    version = context.versions.launcher;
    std::replace(version.begin(), version.end(), '.', '_');
  }
  return "patchs/" + version + "/" + name;
}

}  // namespace kvx::update
