/*
 * Works out the game button's text, page and automatic start from the inputs alone.
 * DecideGameButton handles a busy engine and leaves the rest to Idle, the only place that sets
 * autoRun, so nothing starts by itself during a run.
 */
#include "ui/game_button.h"

#include "ui/engine_status.h"

namespace kvx::ui {

namespace {

GameButtonView Idle(const GameButtonInputs& in) {
  GameButtonView view;
  view.enabled = true;
  // An interrupted game skips this branch even without its executable, so a half-done install
  // offers to continue instead of the setup page.
  if (!in.installed && !in.interrupted) {
    view.textId = "STRING_GET_GAME";
    view.page = kAssetPageSetup;
    return view;
  }
  view.page = kAssetPageNone;
  if (in.interrupted) {
    view.textId = "STRING_DOWNLOAD_CONTINUE";
    // Once any box was shown (an error, a question), the player decides.
    if (!in.stateFailed && !in.messageBoxShownThisRun && !in.gameRunning) {
      view.autoRun = AutoRun::kContinueDownload;
    }
  } else if (in.updateAvailable) {
    view.textId = "STRING_UPDATE_GAME";
    // Only a box that is open now holds the update back; one already closed does not, unlike for
    // the continued download above.
    if (in.autoUpdate && !in.stateFailed && !in.messageBoxOpen && !in.gameRunning) {
      view.autoRun = AutoRun::kUpdate;
    }
  } else {
    view.textId = "STRING_START_GAME";
  }
  return view;
}

}  // namespace

GameButtonView DecideGameButton(const GameButtonInputs& in) {
  if (!in.busy) return Idle(in);
  GameButtonView view;
  view.enabled = false;
  // A launcher run keeps whatever the button said.
  view.textId = in.currentTextId;
  if (in.target == update::kGameTarget)
    view.textId = in.paused ? "STRING_DLC_PAUSED" : "STRING_START_GAME";
  const bool checking = in.kind == update::StateKind::kPrepare ||
                        in.kind == update::StateKind::kRequestRemote ||
                        in.kind == update::StateKind::kCheckVersion;
  // The remaining busy kinds, such as kRequestPatch and kApplyUpdate, show the download page.
  view.page = checking ? kAssetPageCheck : kAssetPageDownload;
  return view;
}

}  // namespace kvx::ui
