// LauncherContext: the launcher's one shared object. It owns one record per
// concern (the player's settings, the install statistics, the server
// settings and gate switches, the versions and version maps, the flags of
// the update flow, the pre-download record, the remote content), identity
// values, window handles and the running update state; it reads and writes
// the local files of the "save" folder.
//
// Threads: settings change only on the UI thread; update states, version
// maps and the download engine are touched only on the worker. Flags that
// one thread writes and the other reads are atomics; everything else relies
// on that ownership rule.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_owned.h"
#include "base/thread_registry.h"
#include "base/thread_role.h"
#include "context/clock.h"
#include "context/context_hooks.h"
#include "context/flow_flags.h"
#include "context/gate_switches.h"
#include "context/local_settings.h"
#include "context/predownload_record.h"
#include "context/remote_content.h"
#include "context/server_settings.h"
#include "context/skin_kit_values.h"
#include "context/ui_sink.h"
#include "context/version_slots.h"
#include "context/versions.h"
#include "platform/platform.h"
#include "versionmap/version_map.h"

namespace kvx::context {

// What the context needs from an update state or the pre-download machine:
// they live on the worker and leave through Exit() before they are deleted.
class WorkerOwnedState {
 public:
  virtual ~WorkerOwnedState();
  // Leaves the state with no successor.
  virtual void Exit() = 0;
};

// Names of the message endpoints ("window properties") of the launcher's main
// window and of game windows, and the game engine's window class.
inline constexpr const char* kLauncherWindowName = "_KVX_LAUNCHER_VN";
inline constexpr const char* kGameWindowName = "_KVX_GAME_VN";
inline constexpr const char* kGameWindowClass = "UnityWndClass";
// The lock a running game holds: one game instance at a time.
inline constexpr const char* kGameInstanceLockName = "_Korv_Instance_";
// Name of the login autostart entry.
inline constexpr const char* kAutoStartName = "KVXLauncher";

class LauncherContext {
 public:
  LauncherContext();
  ~LauncherContext();
  LauncherContext(const LauncherContext&) = delete;
  LauncherContext& operator=(const LauncherContext&) = delete;

  // ---- set before start-up ------------------------------------------------

  // The launcher's folder, which holds "save", "update", "exception" and
  // "launcher_version_map.txt". Default "." (the process changes into the
  // executable's folder first).
  void SetBaseFolder(const std::string& folder);
  const std::string& BaseFolder() const { return baseFolder_; }
  // The base folder as an absolute path without trailing separator: where a
  // game beside the launcher lives, and the parent of the default install.
  std::string LauncherFolder() const;
  std::string SaveFolder() const;
  std::string UpdateFolder() const;
  std::string ExceptionFolder() const;
  std::string PreDownloadFolder() const;
  // LauncherFolder() + "/Verdanor Game".
  std::string DefaultInstallFolder() const;

  // Null restores the default (system clock, a sink that drops everything).
  void SetClock(std::shared_ptr<Clock> clock);
  const Clock& clock() const { return *clock_; }
  void SetUiSink(std::shared_ptr<UiSink> sink);
  UiSink& ui() const { return *ui_; }

  // ---- start-up and shut-down ----------------------------------------------

  // UI thread, before the worker exists: folders, settings, install log, gid,
  // language, server settings, fonts, path aliases.
  void ContextStartup();
  // Worker thread, before its first tick.
  void WorkerStartup();
  // Worker thread, after its loop has ended.
  void WorkerShutdown();
  // Worker thread. The launcher's version from its map beside it ("1.0.0"
  // without one) into versions.
  void ReadLauncherVersion();
  // Browser-runtime files that an earlier replacement could not put in place
  // (their list is still in update/) wait for the replacement at this run's
  // exit. Fonts left in their list are retried by the font set-up at start.
  void MarkLeftoverBrowserRuntimeWaiting();

  // ---- local files (local_files.cc, apply_settings.cc) -----------------------

  // False, with the record untouched, when "EnvConfig.json" is missing,
  // unreadable, malformed or not an object.
  bool LoadSettings();
  // Replaces "EnvConfig.json" atomically; false when it could not be written.
  bool SaveSettings() const;
  bool LoadInstallLog();
  bool SaveInstallLog() const;
  // The settings window's result: takes what changed, keeps autostart in
  // line, saves, re-applies speed caps and reports the change.
  void ApplySettings(const LocalSettings& changed);

  // ---- server settings (server_settings.cc) ---------------------------------

  // Reads "setting.json"; a missing or malformed file changes nothing.
  void LoadServerSettings();
  // Reads "extra_config.txt"; true when it was read and parsed.
  bool LoadExtraConfig();

  // ---- game files and versions ------------------------------------------------

  // The UI thread owns `settings`: it reads them directly and changes them
  // only under the lock (SetGamePath, ApplySettings, LoadSettings). Other
  // threads read them here.
  LocalSettings SettingsSnapshot() const;
  std::string GamePath() const;
  void SetGamePath(const std::string& folder);

  // Whether the game executable exists in `folder` (empty: in gamePath).
  bool IsGameInstalled(const std::string& folder = std::string()) const;
  // Whether an update of the game was left half done.
  bool IsGameUpdateInterrupted() const;
  // The installed game's version from its "version_map.txt" into versions.
  // Worker thread (or before it starts).
  void ReadLocalGameVersion();
  // UI thread: the install folder changed. The worker re-reads the installed
  // version, then the window refreshes (both at once when no worker runs).
  void GameFolderChanged();
  // The worker owns `versions` and reads it directly; it changes it only
  // here, under the lock the snapshot for other threads takes.
  template <typename Change>
  void UpdateVersions(Change&& change) {
    KVX_CHECK_THREAD(base::kWorkerThreadId);
    std::lock_guard<std::mutex> lock(versionsMutex_);
    change(versions);
  }
  Versions VersionsSnapshot() const {
    std::lock_guard<std::mutex> lock(versionsMutex_);
    return versions;
  }
  // One of the version maps. Worker thread only.
  versionmap::VersionMap& VersionMapSlot(VersionSlot slot) {
    KVX_CHECK_THREAD(base::kWorkerThreadId);
    return versionMaps[slot];
  }

  // Starts the game client from gamePath unless `skip`; see BuildGameCommand.
  // False when it was skipped or could not be started.
  bool StartGame(const std::string& arguments, bool skip);

  // ---- windows ----------------------------------------------------------------

  // Non-zero: remembers the main window and opens its message endpoint, so a
  // second launcher and the game can reach it. Zero: closes it and forgets.
  void SetMainWindow(int64_t handle);
  int64_t mainWindow() const { return mainWindow_; }
  // The endpoint opened by SetMainWindow, for the UI to watch.
  platform::MessageEndpoint& LauncherEndpoint() { return launcherEndpoint_; }
  // The game windows that registered (or were found). Both threads use the
  // list: the window registers games, the worker messages them.
  std::vector<int64_t> GameWindows() const;
  void SetGameWindows(std::vector<int64_t> windows);
  // Adds a live game endpoint and drops the registered ones that are gone.
  void RegisterGameWindow(int64_t handle);
  // The list := the live game endpoints.
  void FindGameWindows();
  // Finds a running game window; true when there is one. This platform cannot
  // raise another process's window, so finding it is all this does.
  bool BringGameToFront();

  // ---- user interface ----------------------------------------------------

  // Hands an engine event to the windows (any thread).
  void Publish(EngineEvent event);
  // Marks a message box shown in the flow flags, then hands the request to
  // the UI.
  void ShowMessageBox(MessageBoxRequest request);
  void ShowOptionsBox(OptionsBoxRequest request);

  // ---- identity ---------------------------------------------------------------

  // The first IPv4 address of the host name; cached once found.
  std::string GetLocalIp();

  // ---- records --------------------------------------------------------------

  LocalSettings settings;
  InstallLog installLog;
  ServerSettings server;
  GateSwitches gate;
  Versions versions;
  VersionMaps versionMaps;
  FlowFlags flow;
  PreDownloadRecord preDownload;
  base::ThreadOwned<RemoteContent, base::kUiThreadId> remoteContent;
  SkinKitValues skinKit;

  // ---- identity, windows, states -------------------------------------------

  std::string gid;  // whole content of "gid.txt"
  std::unique_ptr<WorkerOwnedState> currentState;
  std::unique_ptr<WorkerOwnedState> preDownloadMachine;
  // Release path of a game file -> the path of the copy the game reads.
  std::map<std::string, std::string> pathAliases;

  // Calls into the modules built on top of the context.
  ContextHooks hooks;

 private:
  std::string baseFolder_ = ".";
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<UiSink> ui_;
  int64_t mainWindow_ = 0;
  mutable std::mutex versionsMutex_;  // guards writes of versions
  mutable std::mutex settingsMutex_;  // guards writes of settings
  mutable std::mutex gameWindowsMutex_;
  std::vector<int64_t> gameWindows_;  // guarded by gameWindowsMutex_
  platform::MessageEndpoint launcherEndpoint_;
  std::string localIp_;
};

// The process's context, constructed on first use.
LauncherContext& Context();

// -1 failed, 0 already set to exactly `data`, 1 written: the login autostart
// entry `name` running `data`.
int SetAutoStartValue(const std::string& name, const std::string& data);

}  // namespace kvx::context
