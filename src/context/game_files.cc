// What the context knows about the installed game: is it there, is an update
// half done, which version is it, and starting it.
#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/engine_events.h"
#include "context/game_command.h"
#include "context/launcher_context.h"
#include "context/overrides.h"

namespace kvx::context {

// The copy is made whole under the lock, so its fields belong to one moment and can be read
// without locking.
LocalSettings LauncherContext::SettingsSnapshot() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings;
}

std::string LauncherContext::GamePath() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return settings.gamePath;
}

void LauncherContext::SetGamePath(const std::string& folder) {
  KVX_CHECK_THREAD(base::kUiThreadId);
  std::lock_guard<std::mutex> lock(settingsMutex_);
  settings.gamePath = folder;
}

bool LauncherContext::IsGameInstalled(const std::string& folder) const {
  // GamePath() takes settingsMutex_, which is not recursive, so a caller must not hold that lock
  // here.
  const std::string where = folder.empty() ? GamePath() : folder;
  if (where.empty()) return false;
  return base::FileExists(base::JoinPath(where, platform::ExecutableName("KORV")));
}

// The mere presence of the temporary map decides; its content is not read.
bool LauncherContext::IsGameUpdateInterrupted() const {
  const std::string game = GamePath();
  if (game.empty()) return false;
  return base::FileExists(base::JoinPath(game, "tmp_version_map.txt"));
}

void LauncherContext::ReadLocalGameVersion() {
  std::string installed;
  const std::string game = GamePath();
  if (!game.empty()) {
    installed = versionmap::ReadVersionField(base::JoinPath(game, "version_map.txt"), "");
  }
  // Runs even without a game folder: the empty text then replaces the version of the former
  // folder. The map is read before this call, so the versions lock is not held during file access.
  UpdateVersions([&installed](Versions& v) { v.SetInstalledGame(installed); });
}

void LauncherContext::GameFolderChanged() {
  // The version is read before the event goes out, so a window that refreshes on it finds the new
  // value.
  const auto readAndRefresh = [this] {
    ReadLocalGameVersion();
    Publish(context::StateChanged{});
  };
  if (!base::PostTask(base::kWorkerThreadId, readAndRefresh)) readAndRefresh();
}

bool LauncherContext::StartGame(const std::string& arguments, bool skip) {
  // A skipped start returns before the hook below and is therefore not reported.
  if (skip) return false;
  const ProcessOverride& platformOverride = PlatformOverride();
  std::string platformWord = platformOverride.IsSet() ? platformOverride.value() : "win";
  const std::string game = GamePath();
  std::vector<std::string> argv = BuildGameCommand(game, arguments, versions.game, platformWord);
  // BuildGameCommand puts the path in first, so argv has an element 0 and begin() + 1 is valid.
  // Blank arguments with version "10076_0_0" leave just "empty" here.
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  bool started = platform::StartProcess(argv[0], rest, game);
  // Reported whether or not the start worked: the report marks the attempt.
  if (hooks.reportGameStart) hooks.reportGameStart("rungame", "pre_install");
  return started;
}

}  // namespace kvx::context
