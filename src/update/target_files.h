// Where a run's maps live, by target: the version-map slots and the files
// of the launcher folder (target 0) or the game folder (target 1).
#pragma once

#include <cstdint>
#include <string>

#include "context/launcher_context.h"

namespace kvx::update {

struct TargetFiles {
  std::string folder;  // the launcher folder or the install folder
  context::VersionSlot localKey = context::VersionSlot::kLocalGame;    // installed files
  context::VersionSlot remoteKey = context::VersionSlot::kRemoteGame;  // release map
  context::VersionSlot updateKey = context::VersionSlot::kUpdateGame;  // update plan
  context::VersionSlot patchKey = context::VersionSlot::kGamePatch;    // patch list
  std::string remoteMapName;  // request path of the release map
  std::string localMapPath;   // installed map file (also the final map)
  std::string tmpMapPath;     // fetched release map, until it is promoted
};

TargetFiles FilesOf(const context::LauncherContext& context, int32_t target);

// The launcher's name for its own executable in release paths.
std::string LauncherExecutableName();
// The game executable's release path.
std::string GameExecutableName();
// "update/apply_list.txt" in the launcher folder.
std::string ApplyListPath(const context::LauncherContext& context);

}  // namespace kvx::update
