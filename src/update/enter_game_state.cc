/*
 * Ends a run and then keeps the idle launcher busy. Enter sets the timers, then either prompts for
 * a restart or starts the game if the run asked for it. Update compares tick differences with the
 * intervals fixed in Enter and triggers the content refresh, the launcher check or the
 * pre-download poll. The last ticks live in the services and not here, so they outlast this state;
 * Enter resets two of them but leaves the refresh tick alone.
 */
#include "update/enter_game_state.h"

#include "base/file_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "update/update_flow.h"
#include "update/update_services.h"

namespace kvx::update {

namespace {

constexpr uint32_t kMinuteMs = 60000;

bool InSettingRange(int32_t minutes) { return minutes >= 1 && minutes <= 99; }

// Hands a file from the launcher's "save" folder to the game's: copied, and
// the launcher's copy deleted once the game has it.
void HandOver(const std::string& fromFolder, const std::string& toFolder, const std::string& name) {
  const std::string from = base::JoinPath(fromFolder, name);
  if (!base::FileExists(from)) return;
  // A failed copy keeps the launcher's file, so the next start of the game can try again.
  if (base::CopyFileOver(from, base::JoinPath(toFolder, name))) base::RemoveFile(from);
}

}  // namespace

// A setting of 10 gives 600000 ms. Values outside 1 to 99, such as 0 or 100, give 28800000 ms,
// which is 8 hours.
uint32_t RefreshIntervalMs(int32_t refreshMinutes) {
  return InSettingRange(refreshMinutes) ? static_cast<uint32_t>(refreshMinutes) * kMinuteMs
                                        : 28800000u;
}

// Works like the refresh interval, but the fallback is 43200000 ms, or 12 hours.
uint32_t LauncherCheckIntervalMs(int32_t updateMinutes) {
  return InSettingRange(updateMinutes) ? static_cast<uint32_t>(updateMinutes) * kMinuteMs
                                       : 43200000u;
}

// One minute is added, so for the same valid setting the poll comes due after the launcher check:
// 30 gives 31 minutes, or 1860000 ms, which is also the fallback.
uint32_t PreDownloadPollIntervalMs(int32_t updateMinutes) {
  return InSettingRange(updateMinutes)
             ? static_cast<uint32_t>(updateMinutes) * kMinuteMs + kMinuteMs
             : 1860000u;
}

EnterGameState::EnterGameState(UpdateServices& services) : State(services, kGameTarget) {}

void EnterGameState::Enter(State*) {
  context::LauncherContext& ctx = context();
  ctx.Publish(context::StateChanged{});
  result = StateResult::kPending;
  pollStep_ = 0;
  dlcHosts_.clear();
  preDlcHosts_.clear();
  refreshInterval_ = RefreshIntervalMs(ctx.server.refreshInterval);
  launcherCheckInterval_ = LauncherCheckIntervalMs(ctx.server.updateInterval);
  predownloadPollInterval_ = PreDownloadPollIntervalMs(ctx.server.updateInterval);
  services().lastLauncherCheckTick = services().NowTick();
  // The first poll is due at once. The tick counts from the system's start,
  // so a zero "last poll" would hold it back until the system has run for a
  // whole interval.
  services().lastPreDownloadPollTick = services().NowTick() - predownloadPollInterval_;

  if (PromptLauncherRestart()) return;
  // launchAfter stays set: the next StartRun or launcher check decides anew.
  if (ctx.flow.launchAfter()) StartGame();
}

bool EnterGameState::PromptLauncherRestart() {
  context::LauncherContext& ctx = context();
  if (!ctx.flow.TakeRestartPrompt()) return false;
  ctx.Publish(context::ShowWindowRequested{});

  context::MessageBoxRequest prompt;
  prompt.title = context::UiText::Id("STRING_UPDATE_NOTICE");
  prompt.content = context::UiText::Id("STRING_UPDATE_LAUNCHER");
  prompt.yesButton = context::UiText::Id("STRING_CONFIRM");
  // The hook is copied, so the button callbacks hold their own copy and do not depend on this
  // state still being current.
  std::function<void()> restart = services().hooks.restartLauncherNow;
  // A forced update has no second button and restarts however the box is closed. Otherwise a
  // restart needs the result 1.
  if (ctx.flow.forceLauncherUpdate()) {
    prompt.done = [restart](int) {
      if (restart) restart();
    };
  } else {
    prompt.noButton = context::UiText::Id("STRING_CANCEL");
    prompt.done = [restart](int pressed) {
      if (pressed == 1 && restart) restart();
    };
  }
  ctx.ShowMessageBox(std::move(prompt));
  return true;
}

void EnterGameState::ShowNotice(const std::string& messageId) {
  context().ShowMessageBox(context::ErrorNotice(messageId));
}

void EnterGameState::StartGame() {
  context::LauncherContext& ctx = context();
  const std::string game = ctx.GamePath();
  std::string digest;
  int64_t size = 0;
  // The digest serves two purposes: failing to compute it shows that the installation has no
  // readable version map, and the value itself is handed to the game's start below.
  if (game.empty() ||
      !patch::ComputeFileMd5(base::JoinPath(game, "version_map.txt"), &digest, &size)) {
    ShowNotice("STRING_ERROR_CHECK_GAME_FAILED");
    return;
  }
  ctx.installLog.downloadSize = 0;
  ctx.installLog.downloadSpeed = 0;
  ctx.installLog.downloadTime = 0;
  const std::string gameSave = base::JoinPath(game, "save");
  base::CreateFolderTree(gameSave);
  HandOver(ctx.SaveFolder(), gameSave, "gid.txt");
  HandOver(ctx.SaveFolder(), gameSave, "TransToGame");

  // One running game at a time: the game holds this lock while it runs.
  if (platform::IsInstanceLockHeld(kGameInstanceLockName)) {
    ShowNotice("STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
    return;
  }
  // The window is hidden after the checks have passed, so a refused start leaves it visible with
  // its notice.
  ctx.Publish(context::HideWindowRequested{});
  ctx.StartGame(digest, false);
  if (ctx.installLog.firstInstall) {
    ctx.installLog.firstInstall = false;
    ctx.SaveInstallLog();
  }
}

void EnterGameState::Update() {
  const uint32_t now = services().NowTick();
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 1000 it gives
  // 1296 ms. This refresh comes before the poll test, so a running poll does not delay it.
  if (now - services().lastRefreshTick >= refreshInterval_) {
    services().lastRefreshTick = now;
    context().Publish(context::RemoteContentChanged{});
  }
  if (pollStep_ != 0) return;
  services().reports.SendNextQueuedReport();
  PeriodicChecks(now);
}

void EnterGameState::PeriodicChecks(uint32_t now) {
  // The launcher check goes first when both are due. Its tick is stamped before the flow restarts,
  // and the function returns at once because the restart can replace this state.
  if (now - services().lastLauncherCheckTick >= launcherCheckInterval_) {
    services().lastLauncherCheckTick = now;
    RestartUpdateFlow(services());
    return;
  }
  if (now - services().lastPreDownloadPollTick < predownloadPollInterval_) return;
  if (context().versions.game.empty()) return;  // nothing installed to pre-download for
  StartPoll(now);
}

}  // namespace kvx::update
