// Request paths the update states build: the gate query and the files of the
// installed version's patch folder.
#pragma once

#include <cstdint>
#include <string>

#include "context/launcher_context.h"

namespace kvx::update {

// "get/urls?key=" + the gate key (or "RUZ10EZ_" + the installed game
// version), "&udid=" + `deviceId`, and "&is_qa=true" for the QA gate; every
// white-space character removed.
std::string BuildGateQuery(const context::LauncherContext& context, const std::string& deviceId);
// The same with this machine's identifier.
std::string BuildGateQuery(const context::LauncherContext& context);

// "patchs/<installed version>/<name>": the game version for target 1, the
// launcher version with every "." turned into "_" for target 0.
std::string PatchPath(const context::LauncherContext& context, int32_t target,
                      const std::string& name);

}  // namespace kvx::update
