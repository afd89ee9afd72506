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
  if (!launcherEndpoint_.IsOpen()) launcherEndpoint_.Open(kLauncherWindowName);
}

std::vector<int64_t> LauncherContext::GameWindows() const {
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  return gameWindows_;
}

void LauncherContext::SetGameWindows(std::vector<int64_t> windows) {
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  gameWindows_ = std::move(windows);
}

void LauncherContext::RegisterGameWindow(int64_t handle) {
  const std::vector<int64_t> live = platform::ListEndpoints(kGameWindowName);
  auto alive = [&live](int64_t window) {
    return std::find(live.begin(), live.end(), window) != live.end();
  };
  std::lock_guard<std::mutex> lock(gameWindowsMutex_);
  std::erase_if(gameWindows_, [&alive](int64_t window) { return !alive(window); });
  if (alive(handle) &&
      std::find(gameWindows_.begin(), gameWindows_.end(), handle) == gameWindows_.end()) {
    gameWindows_.push_back(handle);
  }
}

void LauncherContext::FindGameWindows() {
  SetGameWindows(platform::ListEndpoints(kGameWindowName));
}

bool LauncherContext::BringGameToFront() {
  std::vector<int64_t> windows = GameWindows();
  if (windows.empty()) {
    FindGameWindows();
    windows = GameWindows();
  }
  std::vector<int64_t> live = platform::ListEndpoints(kGameWindowName);
  for (int64_t window : windows) {
    if (std::find(live.begin(), live.end(), window) != live.end()) return true;
  }
  // No registered game window: any window of the game engine will do. Raising
  // it is up to the game; no platform call here can do it for another process.
  return !platform::ListEndpoints(kGameWindowClass).empty();
}

}  // namespace kvx::context
