/*
 * Maps a run's target to its folder, version-map slots and map files, and decides for a planned
 * file whether the file itself or its patch is fetched. The functions keep no state and build
 * their answers from the context and the arguments. In FilesOf, kLauncherTarget selects the
 * launcher's set and every other value selects the game's.
 */
#include "update/target_files.h"

#include "base/file_util.h"
#include "platform/platform.h"
#include "update/gate_query.h"
#include "update/state.h"
#include "versionmap/version_map.h"

namespace kvx::update {

TargetFiles FilesOf(const context::LauncherContext& context, int32_t target) {
  TargetFiles files;
  if (target == kLauncherTarget) {
    files.folder = context.BaseFolder();
    files.localKey = context::VersionSlot::kLocalLauncher;
    files.remoteKey = context::VersionSlot::kRemoteLauncher;
    files.updateKey = context::VersionSlot::kUpdateLauncher;
    files.patchKey = context::VersionSlot::kLauncherPatch;
    files.remoteMapName = "launcher_version_map.txt";
    files.localMapPath = base::JoinPath(files.folder, "launcher_version_map.txt");
    files.tmpMapPath = base::JoinPath(files.folder, "tmp_launcher_version_map.txt");
  } else {
    files.folder = context.GamePath();
    files.localKey = context::VersionSlot::kLocalGame;
    files.remoteKey = context::VersionSlot::kRemoteGame;
    files.updateKey = context::VersionSlot::kUpdateGame;
    files.patchKey = context::VersionSlot::kGamePatch;
    files.remoteMapName = "version_map.txt";
    files.localMapPath = base::JoinPath(files.folder, "version_map.txt");
    files.tmpMapPath = base::JoinPath(files.folder, "tmp_version_map.txt");
  }
  return files;
}

std::string LauncherExecutableName() { return platform::ExecutableName("launcher"); }

std::string GameExecutableName() { return platform::ExecutableName("KORV"); }

std::string ApplyListPath(const context::LauncherContext& context) {
  return base::JoinPath(context.UpdateFolder(), "apply_list.txt");
}

PlannedDownload PlanDownload(const context::LauncherContext& context, int32_t target,
                             const std::string& path, const versionmap::VersionEntry& entry,
                             const versionmap::VersionMap* patches,
                             const std::string& patchSuffix) {
  // Starts as a plain download: local name and request are both the release path. Without a patch
  // list, or without a patch for this path, it is returned as it stands.
  PlannedDownload planned{path, path, entry};
  if (patches == nullptr) return planned;
  if (auto patch = patches->find(path); patch != patches->end()) {
    // For "a/b.pak" and the suffix ".patch" the local name becomes "a/b.pak.patch", and the
    // request is built from that name. `wanted` has to change as well, because the fetched bytes
    // are the patch's and would not match the full file's digest.
    planned.name = path + patchSuffix;
    planned.request = PatchPath(context, target, planned.name);
    planned.wanted = patch->second;
  }
  return planned;
}

}  // namespace kvx::update
