// Where a run's maps live, by target: the version-map slots and the files
// of the launcher folder (target 0) or the game folder (target 1).
#pragma once

#include <cstdint>
#include <string>

#include "context/launcher_context.h"
#include "versionmap/version_map.h"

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

// What is fetched for one entry of an update plan: the file itself, or its
// patch (the release path plus `patchSuffix`, below the installed version's
// patch folder) when patches are used and the patch list has one.
struct PlannedDownload {
  std::string name;                 // local name below the download folder
  std::string request;              // request path below the file servers
  versionmap::VersionEntry wanted;  // digest and size of what is fetched
};
PlannedDownload PlanDownload(const context::LauncherContext& context, int32_t target,
                             const std::string& path, const versionmap::VersionEntry& entry,
                             const versionmap::VersionMap* patches, const std::string& patchSuffix);

}  // namespace kvx::update
