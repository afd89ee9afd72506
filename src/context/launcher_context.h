// LauncherContext: the launcher's one shared object. It holds the player's
// settings, the install statistics, the server settings, identity values, the
// version-map slots, window handles, the running update state and the flags
// through which the update flow, the UI and the exit path talk to each other;
// it reads and writes the local files of the "save" folder.
//
// Threads: settings change only on the UI thread; update states, version
// slots and the download engine are touched only on the worker. Flags that
// one thread writes and the other reads are atomics; everything else relies
// on that ownership rule.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/clock.h"
#include "context/context_hooks.h"
#include "context/local_settings.h"
#include "context/ui_sink.h"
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

// One button of the main window's link bar.
struct LinkButton {
  std::string normalImage;
  std::string hoverImage;
  std::string tooltip;  // UTF-8
  std::string linkKey;  // key into linkUrls
};

struct BannerEntry {
  std::string image;
  std::string linkKey;
};

struct NewsEntry {
  std::string content;
  std::string date;
  std::string tooltip;
  std::string linkKey;
};

struct NewsTab {
  std::string name;
  std::vector<NewsEntry> entries;
};

// Names of the message endpoints ("window properties") of the launcher's main
// window and of game windows, and the game engine's window class.
inline constexpr const char* kLauncherWindowName = "_KVX_LAUNCHER_VN";
inline constexpr const char* kGameWindowName = "_KVX_GAME_VN";
inline constexpr const char* kGameWindowClass = "UnityWndClass";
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
  // Gate base URLs in use: gateUrls, or the built-in list when it is empty.
  std::vector<std::string> GateHostList() const;
  // trackUrl, or the built-in tracking endpoint when it is empty.
  std::string TrackUrl() const;
  std::string CallbackUrl() const;

  // ---- game files and versions ------------------------------------------------

  // Whether the game executable exists in `folder` (empty: in gamePath).
  bool IsGameInstalled(const std::string& folder = std::string()) const;
  // Whether an update of the game was left half done.
  bool IsGameUpdateInterrupted() const;
  bool IsGameUpdateAvailable() const;
  // gameVersion, remoteGameVersion and gameVersionDisplay from the game's
  // "version_map.txt".
  void ReadLocalGameVersion();
  // The slot of `key`, created empty when missing. Worker thread only.
  versionmap::VersionMap& VersionMapSlot(const std::string& key);

  // Starts the game client from gamePath unless `skip`; see BuildGameCommand.
  // False when it was skipped or could not be started.
  bool StartGame(const std::string& arguments, bool skip);

  // ---- windows ----------------------------------------------------------------

  // Non-zero: remembers the main window and opens its message endpoint, so a
  // second launcher and the game can reach it. Zero: closes it and forgets.
  void SetMainWindow(int64_t handle);
  // The endpoint opened by SetMainWindow, for the UI to watch.
  platform::MessageEndpoint& LauncherEndpoint() { return launcherEndpoint_; }
  // gameWindows := the live game endpoints.
  void FindGameWindows();
  // Finds a running game window; true when there is one. This platform cannot
  // raise another process's window, so finding it is all this does.
  bool BringGameToFront();

  // ---- user interface ----------------------------------------------------

  void PostToMainWindow(uint32_t message, int64_t wParam, int64_t lParam);
  // Sets both messageBoxShown flags, then hands the request to the UI.
  void ShowMessageBox(MessageBoxRequest request);
  void ShowOptionsBox(OptionsBoxRequest request);

  // ---- identity ---------------------------------------------------------------

  // The first IPv4 address of the host name; cached once found.
  std::string GetLocalIp();

  // ---- fields -------------------------------------------------------------

  std::string gateKey;
  std::vector<std::string> gateUrls;
  bool qaGate = false;
  std::vector<std::string> dlcUrls;
  std::string activityUrl;
  std::string activityAddress;
  int32_t refreshInterval = 0;  // minutes
  int32_t updateInterval = 0;   // minutes
  std::string trackUrl;
  // PEM bundle added to the trusted TLS roots ("CaFile" of "setting.json").
  std::string caFile;
  LocalSettings settings;
  InstallLog installLog;
  std::string gid;
  std::string installPackageType;
  int64_t mainWindow = 0;
  std::vector<int64_t> gameWindows;
  std::unique_ptr<WorkerOwnedState> currentState;
  std::unique_ptr<WorkerOwnedState> preDownload;
  std::map<std::string, versionmap::VersionMap> versionMaps;
  std::map<std::string, std::string> pathAliases;
  std::atomic<bool> updateFlowStarted{false};
  // Both set when "EnvConfig.json" was missing or unreadable.
  bool firstRun[2] = {false, false};
  std::atomic<bool> launcherUpdatePending{false};
  std::atomic<bool> launcherPromptPending{true};
  std::atomic<bool> cefUpdatePending{false};
  std::atomic<bool> fontUpdatePending{false};
  std::atomic<bool> forceLauncherUpdate{false};
  // 1 the skin package was replaced, -1 removed, 0 reopened.
  std::atomic<int32_t> resourcesStatus{0};
  std::atomic<bool> languageChanged{false};
  std::atomic<bool> launchAfter{false};
  std::string launcherVersion = "1.0.0";
  std::string gameVersion;
  std::string lastRemoteVersion;
  std::string gameVersionDisplay;
  std::string remoteGameVersion;
  std::vector<std::string> preDownloadFolders;
  std::string preDownloadVersion;
  std::atomic<uint64_t> preDownloadSize{0};
  std::atomic<bool> preDownloadWanted{false};
  std::atomic<bool> preDownloadPausedByUser{false};
  std::atomic<bool> preDownloadCheck{false};
  std::map<std::string, std::string> titleTexts;
  std::map<std::string, std::string> linkUrls;
  std::vector<LinkButton> linkButtons;
  std::vector<BannerEntry> bannerEntries;
  std::vector<NewsTab> newsTabs;
  int32_t patchOption = 2;
  bool useWebExtraParam = false;
  std::string localIp;
  std::atomic<bool> stateFailed{false};
  std::atomic<bool> messageBoxShown[2] = {false, false};

  // Values handed to the skin kit, which reads them when it starts.
  std::string channelCode;    // controls listing another channel are hidden
  std::string imageLanguage;  // language of language-specific images
  bool textAntiAlias = false;

  // Calls into the modules built on top of the context.
  ContextHooks hooks;

 private:
  std::string baseFolder_ = ".";
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<UiSink> ui_;
  platform::MessageEndpoint launcherEndpoint_;
};

// The process's context, constructed on first use.
LauncherContext& Context();

// -1 failed, 0 already set to exactly `data`, 1 written: the login autostart
// entry `name` running `data`.
int SetAutoStartValue(const std::string& name, const std::string& data);

}  // namespace kvx::context
