/*
 * Checks two decisions by table: what DecideGameButton makes of a GameButtonInputs (text id,
 * enabled flag, asset page and automatic run), and when an EngineSnapshot counts as busy. With()
 * changes a default-constructed input, so a row names only what differs from an idle machine. A
 * changed default in GameButtonInputs therefore shifts the meaning of many rows at once. One loop
 * runs a whole table, so the row's name or kind is streamed into the failure message.
 */
#include "ui/game_button.h"

#include <gtest/gtest.h>

#include "ui/engine_status.h"

namespace kvx::ui {
namespace {

// One row: the inputs, then the four expected fields of the view. run is compared with
// GameButtonView::autoRun.
struct Case {
  const char* name;
  GameButtonInputs in;
  const char* text;
  bool enabled;
  int page;
  AutoRun run;
};

GameButtonInputs Idle() { return GameButtonInputs{}; }

GameButtonInputs With(std::function<void(GameButtonInputs&)> change) {
  GameButtonInputs in = Idle();
  change(in);
  return in;
}

TEST(GameButtonTest, EveryStateOfTheButton) {
  const Case cases[] = {
      {"fresh machine", Idle(), "STRING_GET_GAME", true, kAssetPageSetup, AutoRun::kNone},
      {"installed", With([](auto& in) { in.installed = true; }), "STRING_START_GAME", true,
       kAssetPageNone, AutoRun::kNone},
      {"interrupted download continues", With([](auto& in) { in.interrupted = true; }),
       "STRING_DOWNLOAD_CONTINUE", true, kAssetPageNone, AutoRun::kContinueDownload},
      {"interrupted, a box was shown this run", With([](auto& in) {
         // A box shown earlier in this run holds back the automatic continue even after it has
         // closed, while the button still offers it by hand. Automatic updates are less strict:
         // the update rows below are held back by a box that is open, not by one that was closed
         // again.
         in.interrupted = true;
         in.messageBoxShownThisRun = true;
       }),
       "STRING_DOWNLOAD_CONTINUE", true, kAssetPageNone, AutoRun::kNone},
      {"interrupted, failed", With([](auto& in) {
         // After a failure the button stays enabled but nothing restarts by itself, so a failing
         // download does not loop.
         in.interrupted = true;
         in.stateFailed = true;
       }),
       "STRING_DOWNLOAD_CONTINUE", true, kAssetPageNone, AutoRun::kNone},
      {"interrupted, game running", With([](auto& in) {
         in.interrupted = true;
         in.gameRunning = true;
       }),
       "STRING_DOWNLOAD_CONTINUE", true, kAssetPageNone, AutoRun::kNone},
      {"interrupted wins over an update",
       With([](auto& in) { in.installed = in.interrupted = in.updateAvailable = true; }),
       "STRING_DOWNLOAD_CONTINUE", true, kAssetPageNone, AutoRun::kContinueDownload},
      {"update starts by itself", With([](auto& in) { in.installed = in.updateAvailable = true; }),
       "STRING_UPDATE_GAME", true, kAssetPageNone, AutoRun::kUpdate},
      {"update without auto update", With([](auto& in) {
         // autoUpdate has to be true by default: the row above expects kUpdate without setting it,
         // and this one turns it off.
         in.installed = in.updateAvailable = true;
         in.autoUpdate = false;
       }),
       "STRING_UPDATE_GAME", true, kAssetPageNone, AutoRun::kNone},
      {"update while a box is open",
       With([](auto& in) { in.installed = in.updateAvailable = in.messageBoxOpen = true; }),
       "STRING_UPDATE_GAME", true, kAssetPageNone, AutoRun::kNone},
      {"update after an earlier box (closed again)",
       With([](auto& in) { in.installed = in.updateAvailable = in.messageBoxShownThisRun = true; }),
       "STRING_UPDATE_GAME", true, kAssetPageNone, AutoRun::kUpdate},
      {"launcher check keeps the text", With([](auto& in) {
         // With the launcher as target the button is disabled but keeps currentTextId. The two
         // launcher rows use different texts to show that the text is passed through and not
         // chosen by the decision.
         in.busy = true;
         in.kind = update::StateKind::kPrepare;
         in.target = update::kLauncherTarget;
         in.currentTextId = "STRING_START_GAME";
       }),
       "STRING_START_GAME", false, kAssetPageCheck, AutoRun::kNone},
      {"launcher download keeps the text", With([](auto& in) {
         in.busy = true;
         in.kind = update::StateKind::kDownloadFiles;
         in.target = update::kLauncherTarget;
         in.currentTextId = "STRING_GET_GAME";
       }),
       "STRING_GET_GAME", false, kAssetPageDownload, AutoRun::kNone},
      {"game check", With([](auto& in) {
         // The game rows leave currentTextId at its default and still expect a definite text.
         in.busy = true;
         in.kind = update::StateKind::kCheckVersion;
         in.target = update::kGameTarget;
       }),
       "STRING_START_GAME", false, kAssetPageCheck, AutoRun::kNone},
      {"game download paused", With([](auto& in) {
         in.busy = true;
         in.kind = update::StateKind::kDownloadFiles;
         in.target = update::kGameTarget;
         in.paused = true;
       }),
       "STRING_DLC_PAUSED", false, kAssetPageDownload, AutoRun::kNone},
      {"game apply", With([](auto& in) {
         // Applying has no page of its own here: it shares the download page.
         in.busy = true;
         in.kind = update::StateKind::kApplyUpdate;
         in.target = update::kGameTarget;
       }),
       "STRING_START_GAME", false, kAssetPageDownload, AutoRun::kNone},
  };
  for (const Case& c : cases) {
    const GameButtonView view = DecideGameButton(c.in);
    EXPECT_EQ(view.textId, c.text) << c.name;
    EXPECT_EQ(view.enabled, c.enabled) << c.name;
    EXPECT_EQ(view.page, c.page) << c.name;
    EXPECT_EQ(view.autoRun, c.run) << c.name;
  }
}

// The same state can be busy for one target and idle for the other. kEnterGame and kException are
// resting states of a game run, but with the launcher as target they count as busy; of the
// launcher rows, kBase alone is idle.
TEST(EngineSnapshotTest, BusyMeansALauncherRunOrAWorkingGameState) {
  using update::StateKind;
  constexpr update::UpdateTarget kLauncher = update::kLauncherTarget;
  constexpr update::UpdateTarget kGame = update::kGameTarget;
  struct Row {
    StateKind kind;
    update::UpdateTarget target;
    bool busy;
  } rows[] = {{StateKind::kBase, kLauncher, false},     {StateKind::kEnterGame, kLauncher, true},
              {StateKind::kException, kLauncher, true}, {StateKind::kEnterGame, kGame, false},
              {StateKind::kException, kGame, false},    {StateKind::kPrepare, kGame, true},
              {StateKind::kRequestPatch, kGame, true},  {StateKind::kApplyUpdate, kGame, true}};
  for (const Row& row : rows) {
    EngineSnapshot snapshot;
    snapshot.kind = row.kind;
    snapshot.target = row.target;
    EXPECT_EQ(snapshot.Busy(), row.busy)
        << static_cast<int>(row.kind) << "/" << static_cast<int>(row.target);
  }
}

}  // namespace
}  // namespace kvx::ui
