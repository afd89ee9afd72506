// The asset panel under the game button: which page each engine state
// shows, the download page's texts and bar, pause and continue, the install
// path hand-off, and the game client's messages over the real channel.
#include "ui/asset_pages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QStackedWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "platform/platform.h"
#include "ui/endpoint_watcher.h"
#include "ui/game_button.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/text_format.h"
#include "ui/modal_dialog.h"
#include "ui/size_format.h"  // FormatDuration
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

using AssetPagesTest = UiTest;

// Text and Bar search only the page being shown, so their results depend on the last page switch.
// A test that reads "progress" on the check page gets that page's bar, not the download page's.
QWidget* Page(MainForm* form) { return form->assetTabs()->currentWidget(); }

std::string Text(MainForm* form, const char* control) {
  QWidget* label = kit::FindControl(Page(form), control);
  return label == nullptr ? "<none>" : label->property("text").toString().toStdString();
}

// A missing bar gives -1, which cannot be mistaken for an empty bar at 0.
int Bar(MainForm* form) {
  auto* bar = kit::FindControl<QProgressBar>(Page(form), "progress");
  return bar == nullptr ? -1 : bar->value();
}

// Looks in the download page itself, not in the current page, so the button is found whichever
// page is shown.
QAbstractButton* PauseButton(MainForm* form) {
  return kit::FindControl<QAbstractButton>(form->downloadPage(), "btn_download_ctrl");
}

// Uses the language loaded at the time of the call, so expected texts must be built after a
// language switch, not before it.
std::string Lang(const char* id, const std::string& value) {
  return kit::FormatText(kit::Kit::Get().Text(id), {value});
}

TEST(DownloadFigureTest, FormatsAsThePanelShowsIt) {
  // 1048575 bytes is one short of a megabyte, so it stays in KB and rounds up to 1024.00KB; of
  // 2147483648 it is 0.0488 percent, shown as 0.05. Numbers are padded to five characters, hence
  // the space in " 0.05" and none in "25.00".
  struct Case {
    int64_t done, total;
    bool percentFirst;
    const char* figure;
  } cases[] = {
      {1048575, 2147483648, false, " 0.05% (1024.00KB/ 2.00G)"},
      {1048575, 2147483648, true, "% 0.05 (1024.00KB/ 2.00G)"},
      {0, 0, false, "100.00% ( 0.00KB/ 0.00KB)"},
      {1048576, 1048576, false, "100.00% ( 1.00M/ 1.00M)"},
      {512, 2048, true, "%25.00 ( 0.50KB/ 2.00KB)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDownloadFigure(c.done, c.total, c.percentFirst), c.figure) << c.figure;
  }
  // Nothing to download counts as finished, which also avoids a division by zero.
  EXPECT_EQ(DownloadPercent(0, 0), 100);
  EXPECT_EQ(DownloadPercent(1, 3), 33);
  EXPECT_EQ(DownloadPercent(0, 100), 0);
  EXPECT_EQ(FormatDuration(0), "00:00:00");
  // 3599 is the last second before the hour field changes.
  EXPECT_EQ(FormatDuration(3599), "00:59:59");
  EXPECT_EQ(FormatDuration(3600), "01:00:00");
}

// Every state of the game button rules, and what its page shows.
TEST_F(AssetPagesTest, EachEngineStateShowsItsPage) {
  struct Case {
    const char* name;
    const char* file;  // created in the game folder first, or null
    update::StateKind kind;
    // The target is 1 in the rows about the game and 0 in the launcher rows, which expect the same
    // pages as the game rows of the same kind.
    int32_t target;
    int page;
    const char* button;
    bool enabled;
  } cases[] = {
      {"fresh machine", nullptr, update::StateKind::kBase, 1, kAssetPageSetup, "STRING_GET_GAME",
       true},
      {"installed", "KORV", update::StateKind::kBase, 1, kAssetPageNone, "STRING_START_GAME", true},
      {"game prepares", "KORV", update::StateKind::kPrepare, 1, kAssetPageCheck,
       "STRING_START_GAME", false},
      {"game checks", "KORV", update::StateKind::kCheckVersion, 1, kAssetPageCheck,
       "STRING_START_GAME", false},
      {"game asks patches", "KORV", update::StateKind::kRequestPatch, 1, kAssetPageDownload,
       "STRING_START_GAME", false},
      {"game downloads", "KORV", update::StateKind::kDownloadFiles, 1, kAssetPageDownload,
       "STRING_START_GAME", false},
      {"game applies", "KORV", update::StateKind::kApplyUpdate, 1, kAssetPageDownload,
       "STRING_START_GAME", false},
      {"game started", "KORV", update::StateKind::kEnterGame, 1, kAssetPageNone,
       "STRING_START_GAME", true},
      {"launcher checks", "KORV", update::StateKind::kPrepare, 0, kAssetPageCheck,
       "STRING_START_GAME", false},
      {"launcher downloads", "KORV", update::StateKind::kDownloadFiles, 0, kAssetPageDownload,
       "STRING_START_GAME", false},
  };
  // One window serves all rows, so each row also tests the switch from the page before it.
  StartWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the folder leaves only the row's own file to decide whether a game is installed.
    // The first two rows differ in nothing else, yet one shows the setup page and the other no
    // page.
    std::filesystem::remove_all(env_.Join("game"));
    if (c.file != nullptr) env_.Write(std::string("game/") + c.file, "x");
    SetEngine(c.kind, c.target);
    // The message is the same for every row, so page and button must follow from the engine state
    // and the game folder. Both have to be set before it is published.
    Publish(context::StateChanged{});
    EXPECT_EQ(form_->assetTabs()->currentIndex(), c.page);
    // Comparing the text id instead of the text keeps the check independent of the language.
    EXPECT_EQ(kit::TextIdOf(form_->gameButton()), c.button);
    EXPECT_EQ(form_->gameButton()->isEnabled(), c.enabled);
    if (c.page == kAssetPageSetup) {
      EXPECT_EQ(Text(form_.get(), "text_set_path"), context_.settings.gamePath);
      EXPECT_EQ(Text(form_.get(), "text_title"), kit::Kit::Get().Text("STRING_SET_PATH"));
    } else if (c.page == kAssetPageDownload) {
      EXPECT_EQ(Text(form_.get(), "text_download_time"),
                kit::Kit::Get().Text("STRING_RESOURCE_WAITING"));
      // Before any figures arrive the info text is a single space, not an empty string.
      EXPECT_EQ(Text(form_.get(), "text_download_info"), " ");
      EXPECT_FALSE(PauseButton(form_.get())->isHidden());
    }
  }
}

TEST_F(AssetPagesTest, DownloadTextsForGameAndLauncherRuns) {
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles, 1);
  Publish(context::StateChanged{});
  Publish(context::DownloadProgress{kUpdateRun, 0, 0});  // no total: the text stays
  EXPECT_EQ(Text(form_.get(), "text_download_info"), " ");
  // The text waits for a total, but the bar does not: 0 of 0 counts as 100 percent.
  EXPECT_EQ(Bar(form_.get()), 100);
  // The message takes the total first and the done bytes second, the reverse of
  // FormatDownloadFigure.
  Publish(context::DownloadProgress{kUpdateRun, 2147483648, 1048575});
  EXPECT_EQ(Text(form_.get(), "text_download_info"),
            Lang("STRING_DOWNLOAD_ASSET", " 0.05% (1024.00KB/ 2.00G)"));
  // A pre-download's figures are the pre-download panel's, never this page's.
  Publish(context::DownloadProgress{kPreDownloadRun, 2147483648, 2147483648});
  EXPECT_EQ(Text(form_.get(), "text_download_info"),
            Lang("STRING_DOWNLOAD_ASSET", " 0.05% (1024.00KB/ 2.00G)"));
  // The second value is the remaining seconds and the third the bytes per second: 3599 becomes
  // 00:59:59, and 0 becomes 0.00KB.
  Publish(context::DownloadSpeed{kUpdateRun, 3599, 0});
  EXPECT_EQ(Text(form_.get(), "text_download_speed"), Lang("STRING_DOWNLOAD_SPEED", " 0.00KB"));
  EXPECT_EQ(Text(form_.get(), "text_download_time"), Lang("STRING_DOWNLOAD_TIME", "00:59:59"));

  SetEngine(update::StateKind::kDownloadFiles, 0);  // the launcher's own update
  // No StateChanged and no new progress is published here. The speed message alone must switch the
  // info text to the launcher wording, with the last figures kept.
  Publish(context::DownloadSpeed{kUpdateRun, 3600, 1048576});
  EXPECT_EQ(Text(form_.get(), "text_download_info"),
            Lang("STRING_DOWNLOAD_LAUNCHER", " 0.05% (1024.00KB/ 2.00G)"));
  EXPECT_EQ(Text(form_.get(), "text_download_speed"), Lang("STRING_DOWNLOAD_SPEED", " 1.00M"));
  EXPECT_EQ(Text(form_.get(), "text_download_time"), Lang("STRING_DOWNLOAD_TIME", "01:00:00"));
}

TEST_F(AssetPagesTest, TurkishPutsThePercentSignFirst) {
  StartWindow("tr");
  SetEngine(update::StateKind::kDownloadFiles, 1);
  Publish(context::StateChanged{});
  Publish(context::DownloadProgress{kUpdateRun, 2147483648, 1048575});
  const std::string info = Text(form_.get(), "text_download_info");
  // Only the figure is searched for, because the words around it come from the Turkish text.
  EXPECT_NE(info.find("% 0.05 (1024.00KB/ 2.00G)"), std::string::npos) << info;
}

TEST_F(AssetPagesTest, BarNeverMovesBackWithinARun) {
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  Publish(context::DownloadProgress{kUpdateRun, 1000, 500});
  EXPECT_EQ(Bar(form_.get()), 50);
  // The bar holds its highest value while the text follows the real figure: 300 of 1000 reads
  // 30.00% beside a bar at 50.
  Publish(context::DownloadProgress{kUpdateRun, 1000, 300});  // a file failed its check
  EXPECT_EQ(Bar(form_.get()), 50);
  EXPECT_NE(Text(form_.get(), "text_download_info").find("30.00%"), std::string::npos);
  Publish(context::StateChanged{});  // selected again: the same run
  EXPECT_EQ(Bar(form_.get()), 50);
  // 400 of 100 would be 400 percent; if it were merely capped, the bar would jump to 100 and could
  // not come back in this run.
  Publish(context::DownloadProgress{kUpdateRun, 100, 400});  // more done than total: dropped
  EXPECT_EQ(Bar(form_.get()), 50);
  Publish(context::DownloadProgress{kUpdateRun, 1000, 1000});
  EXPECT_EQ(Bar(form_.get()), 100);
  // The apply stage fills the same bar from the bottom, without the button.
  Publish(context::ApplyProgress{10});
  EXPECT_EQ(Bar(form_.get()), 10);
  EXPECT_TRUE(PauseButton(form_.get())->isHidden());
  // The apply stage keeps a highest value of its own: the bar may fall from 100 to 10 when the
  // stage begins, but not from 10 to 5 within it.
  Publish(context::ApplyProgress{5});
  EXPECT_EQ(Bar(form_.get()), 10);
  // The next run passes the check page first and starts from 0.
  SetEngine(update::StateKind::kCheckVersion);
  Publish(context::StateChanged{});
  Publish(context::ApplyProgress{90});
  // This is the check page's bar, which ApplyProgress moves as well. Its 90 must not carry over to
  // the download page, which starts at 0 below.
  EXPECT_EQ(Bar(form_.get()), 90);
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  EXPECT_EQ(Bar(form_.get()), 0);
  Publish(context::DownloadProgress{kUpdateRun, 1000, 200});
  EXPECT_EQ(Bar(form_.get()), 20);
  // The apply stage hid the button, so a new download has to show it again.
  EXPECT_FALSE(PauseButton(form_.get())->isHidden());
}

TEST_F(AssetPagesTest, MessagesForAnotherPageAreNotStored) {
  StartWindow();
  SetEngine(update::StateKind::kCheckVersion);
  Publish(context::StateChanged{});
  Publish(context::DownloadProgress{kUpdateRun, 1000, 700});
  Publish(context::DownloadSpeed{kUpdateRun, 10, 4096});
  ASSERT_NE(form_->downloadPage(), nullptr);
  // The download page exists while hidden, but a message that arrives then is dropped, not kept
  // for later. Otherwise the next run would open with old figures.
  EXPECT_EQ(form_->downloadPage()->total(), 0);
  EXPECT_EQ(Bar(form_.get()), 0);  // the check page's bar
}

TEST_F(AssetPagesTest, PauseAndContinueSwitchButtonAndGameButtonAcrossALanguageSwitch) {
  env_.Write("game/KORV", "x");
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  // 1024 of 4096 gives the 25.00% that is looked for after the language switch.
  Publish(context::DownloadProgress{kUpdateRun, 4096, 1024});
  QAbstractButton* control = PauseButton(form_.get());
  // Pause and continue use different style classes; the saved size shows that changing the class
  // does not resize the button.
  const QSize size = control->size();
  // The first click disables the button until the engine answers, and Qt ignores click() on a
  // disabled button. Two toggles would cancel out and leave the engine running.
  control->click();
  control->click();  // the second click meets a disabled button
  Pump();
  EXPECT_FALSE(control->isEnabled());
  // The click only queues the toggle; the engine's flag changes once the worker has run.
  RunWorker();
  EXPECT_TRUE(EnginePaused());  // one toggle, not two

  SetEngine(update::StateKind::kDownloadFiles, 1, true);
  Publish(context::DownloadPaused{kUpdateRun, true});
  // If the repeated message saved the game button's text again, it would save STRING_DLC_PAUSED,
  // and continuing would bring that back instead of STRING_START_GAME.
  Publish(context::DownloadPaused{kUpdateRun, true});  // repeated: the saved text stays
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->property("class").toString(), "btn_continue");
  EXPECT_EQ(control->size(), size);
  // The paused speed is a fixed "0.00KB" without the padding space that a speed message of 0
  // gives.
  EXPECT_EQ(Text(form_.get(), "text_download_speed"), Lang("STRING_DOWNLOAD_SPEED", "0.00KB"));
  EXPECT_EQ(kit::TextIdOf(form_->gameButton()), "STRING_DLC_PAUSED");

  // The kit must hold the new language before the message goes out, because the window takes its
  // texts from the kit when it handles it.
  kit::Kit::Get().SwitchLanguage("ja");
  Publish(context::LanguageChanged{});
  EXPECT_EQ(kit::TextIdOf(form_->gameButton()), "STRING_DLC_PAUSED");
  EXPECT_EQ(form_->gameButton()->property("text").toString().toStdString(),
            kit::Kit::Get().Text("STRING_DLC_PAUSED"));
  // Selected again while paused: the last figures, the continue button.
  EXPECT_NE(Text(form_.get(), "text_download_info").find("25.00%"), std::string::npos);
  EXPECT_EQ(control->property("class").toString(), "btn_continue");

  SetEngine(update::StateKind::kDownloadFiles, 1, false);
  Publish(context::DownloadPaused{kUpdateRun, false});
  EXPECT_EQ(control->property("class").toString(), "btn_pause");
  EXPECT_EQ(control->size(), size);
  EXPECT_EQ(kit::TextIdOf(form_->gameButton()), "STRING_START_GAME");
  EXPECT_EQ(form_->gameButton()->property("text").toString().toStdString(),
            kit::Kit::Get().Text("STRING_START_GAME"));
}

// A run can end while paused (a cancel clears the engine's flag without a
// message): the next run starts with the pause button and the usual text.
TEST_F(AssetPagesTest, RunEndingPausedLeavesNothingBehind) {
  env_.Write("game/KORV", "x");
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  QAbstractButton* control = PauseButton(form_.get());
  control->click();
  SetEngine(update::StateKind::kDownloadFiles, 1, true);
  Publish(context::DownloadPaused{kUpdateRun, true});
  // This click disables the button again, and no answer comes before the run ends. The next run
  // must enable it by itself.
  control->click();  // continue asked for, then the run is cancelled
  // With automatic updates off and game 1_0_0 behind remote 1_0_1, the button reads
  // STRING_UPDATE_GAME. That differs from the text shown before the pause, so a wrong restore
  // would be seen.
  context_.settings.autoUpdate = false;
  context_.versions.game = "1_0_0";
  context_.versions.remoteGame = "1_0_1";
  SetEngine(update::StateKind::kBase);
  Publish(context::StateChanged{});
  EXPECT_EQ(kit::TextIdOf(form_->gameButton()), "STRING_UPDATE_GAME");
  Publish(context::DownloadPaused{kUpdateRun, false});  // the late answer restores nothing stale
  EXPECT_EQ(kit::TextIdOf(form_->gameButton()), "STRING_UPDATE_GAME");
  // A new run goes through the check page before its download, which lets the download page drop
  // what the last run left.
  SetEngine(update::StateKind::kCheckVersion);
  Publish(context::StateChanged{});
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->property("class").toString(), "btn_pause");
}

TEST_F(AssetPagesTest, ConfirmedInstallPathStartsTheDownloadWithoutLaunching) {
  std::vector<std::string> reported;
  uiReports_.launcherDetail = [&](const std::string& step, const std::string&, const std::string&,
                                  const std::string&) { reported.push_back("detail " + step); };
  uiReports_.uiClick = [&](const std::string& type, const std::string& action) {
    reported.push_back(type + " " + action);
  };
  StartWindow();
  // Drops whatever was reported while the window started, so the final comparison holds only what
  // the install step reports.
  reported.clear();
  ASSERT_EQ(form_->assetTabs()->currentIndex(), kAssetPageSetup);
  // Set after the page was filled, so the path must be read no earlier than the click. None of its
  // folders exist yet, and confirming has to create every level.
  context_.settings.gamePath = env_.Join("deep/er/game");
  kit::FindControl<QAbstractButton>(Page(form_.get()), "btn_set_path")->click();
  // The dialog is looked up only after the event loop has run, since it need not be open when
  // click() returns.
  Pump();
  auto* dialog = OpenWindow<ModalDialog>("SetupPathForm");
  ASSERT_NE(dialog, nullptr);
  dialog->Click("btn_ok");
  Pump();
  RunWorker();
  EXPECT_TRUE(GameRunStarted());
  // The run must only install; the game is not to be launched when it finishes.
  EXPECT_FALSE(context_.flow.launchAfter());
  EXPECT_TRUE(std::filesystem::is_directory(env_.Join("deep/er/game")));
  // The full list is compared, so order matters and an extra report fails the test.
  EXPECT_EQ(reported, (std::vector<std::string>{"detail 14", "click_button install"}));
}

TEST_F(AssetPagesTest, CancelledInstallPathDoesNothing) {
  StartWindow();
  kit::FindControl<QAbstractButton>(Page(form_.get()), "btn_set_path")->click();
  Pump();
  auto* dialog = OpenWindow<ModalDialog>("SetupPathForm");
  ASSERT_NE(dialog, nullptr);
  const std::string folder = context_.settings.gamePath;
  dialog->Click("btn_close");
  Pump();
  // Runs anything the cancel might have queued, so that a download started by mistake would show
  // in the checks below.
  RunWorker();
  EXPECT_EQ(EngineState(), update::StateKind::kBase);
  EXPECT_EQ(context_.settings.gamePath, folder);
  // Cancelling must not create the folder either, although the path stays in the settings.
  EXPECT_FALSE(std::filesystem::exists(context_.settings.gamePath));
}

// The demo game against this window over the real message channel: it
// registers, asks its questions and gets one answer to each.
TEST_F(AssetPagesTest, DemoGameGetsItsAnswersAndItsBalloonArrives) {
  const std::string trace = env_.Join("window.trace");
  // Set only around StartWindow, so the window has to pick up the trace path while it starts. The
  // balloon is later read from that file.
  setenv("KVX_UI_AUTOMATION", trace.c_str(), 1);
  StartWindow();
  unsetenv("KVX_UI_AUTOMATION");
  // Created before the game starts, so the endpoint is already watched when its first message
  // arrives.
  EndpointWatcher watcher(context_.LauncherEndpoint());
  const std::string log = env_.Join("game.log");
  // The child process inherits these variables, so they must be set before StartProcess.
  setenv("KVX_DEMO_GAME_LOG", log.c_str(), 1);
  setenv("KVX_DEMO_GAME_EXIT_WHEN_ANSWERED", "1", 1);
  setenv("KVX_DEMO_GAME_SECONDS", "20", 1);
  int64_t pid = 0;
  ASSERT_TRUE(platform::StartProcess(KVX_DEMO_GAME, {"-mode", "demo"}, env_.path(), &pid));
  // The balloon is the game's last message and may still be on its way when
  // the game has its answers and exits, so wait for both.
  const std::string balloonLine = " title=Verdanor text=The demo game is running\n";
  std::string text;
  std::string window;
  // Limits the wait to 20 seconds. If the game never finishes, the checks below fail with the log
  // instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each pass takes in the game's messages, lets the window handle them, then runs the worker.
    // Without the last step no reply would leave and the game would go on waiting.
    watcher.Drain();
    Pump();
    worker_.RunUntilIdle();  // the replies go out from the worker
    // Both files are still growing, so each pass reads them again from the start.
    const bool gameDone =
        base::ReadWholeFile(log, &text) && text.find("exit reason=") != std::string::npos;
    const bool balloonSeen =
        base::ReadWholeFile(trace, &window) && window.find(balloonLine) != std::string::npos;
    if (gameDone && balloonSeen) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  unsetenv("KVX_DEMO_GAME_LOG");
  unsetenv("KVX_DEMO_GAME_EXIT_WHEN_ANSWERED");
  unsetenv("KVX_DEMO_GAME_SECONDS");
  // The newline ends each searched line, so a longer value with the same beginning does not match.
  for (const char* line : {"arg 1=-mode\n", "arg 2=demo\n", "reply message=2527 w=0 l=0\n",
                           "reply message=2529 w=0 l=0\n", "reply message=2531 w=0 l=0\n",
                           "reply message=2532 w=0 l=0\n", "exit reason=all-answered\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing in:\n" << text;
  }
  // The game registers under its process id, and this one must be the only entry.
  EXPECT_EQ(context_.GameWindows(), std::vector<int64_t>{pid});
  ASSERT_TRUE(base::ReadWholeFile(trace, &window));
  EXPECT_NE(window.find(balloonLine), std::string::npos) << window;
}

}  // namespace
}  // namespace kvx::ui::test
