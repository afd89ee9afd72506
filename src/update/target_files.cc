#include "update/target_files.h"

#include "base/file_util.h"
#include "platform/platform.h"
#include "update/state.h"
#include "versionmap/version_map.h"

namespace kvx::update {

TargetFiles FilesOf(const context::LauncherContext& context, int32_t target) {
  TargetFiles files;
  if (target == kLauncherTarget) {
    files.folder = context.BaseFolder();
    files.localKey = versionmap::VersionKeys::kLocalLauncher;
    files.remoteKey = versionmap::VersionKeys::kRemoteLauncher;
    files.updateKey = versionmap::VersionKeys::kUpdateLauncher;
    files.patchKey = versionmap::VersionKeys::kLauncherPatch;
    files.remoteMapName = "launcher_version_map.txt";
    files.localMapPath = base::JoinPath(files.folder, "launcher_version_map.txt");
    files.tmpMapPath = base::JoinPath(files.folder, "tmp_launcher_version_map.txt");
  } else {
    files.folder = context.settings.gamePath;
    files.localKey = versionmap::VersionKeys::kLocalGame;
    files.remoteKey = versionmap::VersionKeys::kRemoteGame;
    files.updateKey = versionmap::VersionKeys::kUpdateGame;
    files.patchKey = versionmap::VersionKeys::kGamePatch;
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

}  // namespace kvx::update
