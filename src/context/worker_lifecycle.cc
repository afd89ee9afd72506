// The context's part of the worker thread's start and end.
#include "base/file_util.h"
#include "context/launcher_context.h"

namespace kvx::context {

void LauncherContext::WorkerStartup() {
  if (hooks.initDownloader) hooks.initDownloader();
  launcherUpdatePending = false;
  cefUpdatePending = false;
  fontUpdatePending = false;
  launcherPromptPending = true;
  resourcesStatus = 0;
  languageChanged = false;
  launchAfter = false;
  for (const char* key : versionmap::VersionKeys::kAll) versionMaps[key].clear();
  preDownloadFolders = base::ListSubfolders(PreDownloadFolder());
  launcherVersion = versionmap::ReadVersionField(
      base::JoinPath(baseFolder_, "launcher_version_map.txt"), "1.0.0");
  ReadLocalGameVersion();
}

void LauncherContext::WorkerShutdown() {
  if (hooks.stopDownloader) hooks.stopDownloader();
  if (currentState) {
    currentState->Exit();
    currentState.reset();
  }
  preDownload.reset();
  for (const char* key : versionmap::VersionKeys::kAll) versionMaps.erase(key);
}

versionmap::VersionMap& LauncherContext::VersionMapSlot(const std::string& key) {
  return versionMaps[key];
}

}  // namespace kvx::context
