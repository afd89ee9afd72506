// The context's part of the worker thread's start and end.
#include "base/file_util.h"
#include "context/launcher_context.h"

namespace kvx::context {

void LauncherContext::WorkerStartup() {
  if (hooks.initDownloader) hooks.initDownloader();
  flow.ResetForWorkerStart();
  // Comes after the flow reset, so the mark is made on the freshly reset flow.
  MarkLeftoverBrowserRuntimeWaiting();
  versionMaps.ClearAll();
  preDownload.folders.Get() = base::ListSubfolders(PreDownloadFolder());
  ReadLauncherVersion();
  ReadLocalGameVersion();
}

void LauncherContext::ReadLauncherVersion() {
  const std::string launcher = versionmap::ReadVersionField(
      base::JoinPath(baseFolder_, "launcher_version_map.txt"), "1.0.0");
  // Goes through UpdateVersions because the UI reads these values too.
  UpdateVersions([&launcher](Versions& v) { v.launcher = launcher; });
}

void LauncherContext::MarkLeftoverBrowserRuntimeWaiting() {
  // The file on disk carries the waiting state over from an earlier run.
  if (base::FileExists(base::JoinPath(UpdateFolder(), "cef_update.txt"))) {
    flow.MarkBrowserRuntimeWaiting();
  }
}

void LauncherContext::WorkerShutdown() {
  // The downloader stops first. The current state then gets its Exit call before it is destroyed,
  // while the version maps are still filled; they are emptied last.
  if (hooks.stopDownloader) hooks.stopDownloader();
  if (currentState) {
    currentState->Exit();
    currentState.reset();
  }
  preDownloadMachine.reset();
  versionMaps.ClearAll();
}

}  // namespace kvx::context
