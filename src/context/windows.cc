// Windows of other processes: the launcher's own main window as others find
// it, and the game's windows. On this platform a "window" other processes can
// reach is a message endpoint whose handle is the owner's pid.
#include <algorithm>

#include "context/launcher_context.h"

namespace kvx::context {

void LauncherContext::SetMainWindow(int64_t handle) {
  if (handle == 0) {
    launcherEndpoint_.Close();
    mainWindow_ = 0;
    return;
  }
  mainWindow_ = handle;
  if (!launcherEndpoint_.is_open()) launcherEndpoint_.Open(kLauncherWindowName);
}

void LauncherContext::FindGameWindows() { gameWindows = platform::ListEndpoints(kGameWindowName); }

bool LauncherContext::BringGameToFront() {
  if (gameWindows.empty()) FindGameWindows();
  std::vector<int64_t> live = platform::ListEndpoints(kGameWindowName);
  for (int64_t window : gameWindows) {
    if (std::find(live.begin(), live.end(), window) != live.end()) return true;
  }
  // No registered game window: any window of the game engine will do. Raising
  // it is up to the game; no platform call here can do it for another process.
  return !platform::ListEndpoints(kGameWindowClass).empty();
}

}  // namespace kvx::context
