// The context's part of the worker thread's start and end.
#include "base/file_util.h"
#include "context/launcher_context.h"

namespace kvx::context {

void LauncherContext::WorkerStartup() {
  if (hooks.initDownloader) hooks.initDownloader();
  flow.ResetForWorkerStart();
  // Browser-runtime files an earlier replacement could not put in place
  // wait for the replacement at this run's exit. (Fonts left in their list
  // are retried by the font set-up at start.)
  if (base::FileExists(base::JoinPath(UpdateFolder(), "cef_update.txt"))) {
    flow.MarkBrowserRuntimeWaiting();
  }
  versionMaps.ClearAll();
  preDownload.folders = base::ListSubfolders(PreDownloadFolder());
  const std::string launcher = versionmap::ReadVersionField(
      base::JoinPath(baseFolder_, "launcher_version_map.txt"), "1.0.0");
  UpdateVersions([&launcher](Versions& v) { v.launcher = launcher; });
  ReadLocalGameVersion();
}

void LauncherContext::WorkerShutdown() {
  if (hooks.stopDownloader) hooks.stopDownloader();
  if (currentState) {
    currentState->Exit();
    currentState.reset();
  }
  preDownloadMachine.reset();
  versionMaps.ClearAll();
}

}  // namespace kvx::context
