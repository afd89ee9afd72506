// The pre-download panel driven as the pre-download machine, the download
// engine and the game drive it: its pages, the game's questions, the
// progress figures, the pause button, the title beat and the popup.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <tuple>
#include <vector>

#include "context/window_messages.h"
#include "platform/platform.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/window_stack.h"
#include "ui/message_box.h"
#include "ui/predlc_popup.h"
#include "ui/size_format.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

constexpr update::PreDownloadStage kDownloading = update::kStageDownload;

// Drives the panel from its three sides: Publish() stands for the machine and the download engine,
// Send() for the game's messages, and Hover() or a click for the player. What the window tells the
// game passes through the worker, so it shows up on game_ once GameGot() has run.
class PreDlcPanelTest : public UiTest {
 protected:
  // Hides the free function of the same name and fills in the form. The qualified call is needed,
  // since a plain Send would find this method again.
  void Send(uint32_t message, int64_t w = 0, int64_t l = 0) {
    test::Send(form_.get(), message, w, l);
  }
  QStackedWidget* Box() const { return form_->findChild<QStackedWidget*>("tab_predlc"); }
  // Searches the current page alone, because the pages reuse names such as btn_download_ctrl. A
  // pointer taken from here belongs to that page and should not be kept across a page change.
  QWidget* Control(const char* name) const {
    return kit::FindControl(Box()->currentWidget(), name);
  }
  std::string Class(const char* name) const {
    return Control(name)->property("class").toString().toStdString();
  }
  std::string TextId(const char* name) const { return kit::TextIdOf(Control(name)); }
  std::string Text(const char* name) const {
    return Control(name)->property("text").toString().toStdString();
  }
  // An ASSERT in a helper leaves the helper, not the test, so a failed Open() lets the test run on
  // without a registered game.
  void RegisterGame() {
    ASSERT_TRUE(game_.Open(context::kGameWindowName));
    Send(LM_GAME_REGISTER, 0, game_.Id());
  }
  // Runs what the window handed to the worker; returns what the game got.
  std::vector<std::tuple<uint32_t, int64_t, int64_t>> GameGot() {
    worker_.RunUntilIdle();
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> got;
    platform::ChannelMessage message;
    // The zero timeout makes this read what is queued and stop. The queue is empty afterwards, so
    // the next call returns new messages only.
    while (game_.Receive(&message, 0))
      got.emplace_back(message.message, message.wParam, message.lParam);
    return got;
  }
  // The game's question and the one answer it gets.
  std::tuple<uint32_t, int64_t, int64_t> Ask(uint32_t question) {
    GameGot();  // what the page events told it before
    Send(question);
    auto got = GameGot();
    EXPECT_EQ(got.size(), 1u);
    // EXPECT is used above because a fatal assertion needs a void function. With no answer, a
    // tuple with message 0 and two -1 values is returned, which matches none of the expected
    // answers.
    return got.empty() ? std::make_tuple(0u, int64_t{-1}, int64_t{-1}) : got.front();
  }
  void Downloading() {
    // The stage is set before the event; code 1 on the progress page means downloading, where code
    // 0 means checking.
    context_.preDownload.stage = kDownloading;
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageProgress, 1});
  }
  void Hover(bool enter) {
    QWidget* hint = Control("box_hint");
    ASSERT_NE(hint, nullptr);
    if (enter) {
      // The enter event is made up and the real cursor stays where it is, so the test does not
      // depend on the mouse of the machine it runs on.
      QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QCoreApplication::sendEvent(hint, &event);
    } else {
      QEvent event(QEvent::Leave);
      QCoreApplication::sendEvent(hint, &event);
    }
    Pump();
  }

  // Plays the game's window. What is sent to it waits here until GameGot() reads it.
  platform::MessageEndpoint game_;
};

// One situation of the panel and what must follow from it. The engine state goes in first, then
// pageMessages in order; the remaining fields are what the panel shows and tells the game.
struct PageCase {
  const char* name;
  update::StateKind kind;  // the main machine's state
  bool paused;             // the engine's pause flag
  // Page and code of each event. {2, 1} is the progress page while downloading; {-1, -1} stays on
  // the current page and marks it paused, so it makes sense only after another message.
  std::vector<std::pair<int, int>> pageMessages;
  int page;
  // In the rows below 0 is nothing offered or failed, 1 offered, 2 paused or blocked, 3 checking
  // or downloading, and 4 complete.
  int status;               // answered to the game's request
  const char* buttonClass;  // empty: the page has none
  const char* titleId;      // empty: not checked
  const char* infoId;       // empty: not checked
};

TEST_F(PreDlcPanelTest, EveryPageInEveryStateAnswersTheGame) {
  // A pre-download that is held back looks the same whatever holds it: the player, the engine's
  // pause flag and a running update all give status 2, the continue button and the pause title. A
  // patch list request does not hold it back and keeps status 3.
  const PageCase cases[] = {
      {"nothing offered", update::StateKind::kEnterGame, false, {}, 0, 0, "", "", ""},
      {"offer",
       update::StateKind::kEnterGame,
       false,
       {{1, 0}},
       1,
       1,
       "btn_download_predlc",
       "STRING_PREDLC_TITLE",
       "STRING_PREDLC_BEFORE"},
      {"checking",
       update::StateKind::kEnterGame,
       false,
       {{2, 0}},
       2,
       3,
       "btn_pause_predlc",
       "STRING_CHECK_ASSET",
       ""},
      {"downloading",
       update::StateKind::kEnterGame,
       false,
       {{2, 1}},
       2,
       3,
       "btn_pause_predlc",
       "STRING_PREDLC_DOWNLOAD",
       ""},
      {"paused by the player",
       update::StateKind::kEnterGame,
       false,
       {{2, 1}, {-1, -1}},
       2,
       2,
       "btn_continue_predlc",
       "STRING_PREDLC_PAUSE",
       ""},
      {"engine paused",
       update::StateKind::kEnterGame,
       true,
       {{2, 1}},
       2,
       2,
       "btn_continue_predlc",
       "STRING_PREDLC_PAUSE",
       ""},
      {"blocked by a running update",
       update::StateKind::kDownloadFiles,
       false,
       {{2, 1}},
       2,
       2,
       "btn_continue_predlc",
       "STRING_PREDLC_PAUSE",
       ""},
      {"blocked by an apply",
       update::StateKind::kApplyUpdate,
       false,
       {{2, 1}},
       2,
       2,
       "btn_continue_predlc",
       "STRING_PREDLC_PAUSE",
       ""},
      {"patch list request does not block",
       update::StateKind::kRequestPatch,
       false,
       {{2, 1}},
       2,
       3,
       "btn_pause_predlc",
       "STRING_PREDLC_DOWNLOAD",
       ""},
      {"complete",
       update::StateKind::kEnterGame,
       false,
       {{2, 1}, {3, 0}},
       3,
       4,
       "",
       "",
       "STRING_PREDLC_FINISH"},
      {"failed", update::StateKind::kEnterGame, false, {{2, 1}, {0, 0}}, 0, 0, "", "", ""},
  };
  StartWindow();
  ASSERT_NE(Box(), nullptr);
  RegisterGame();
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One window serves all rows, so the panel goes back to no page first and a pause from the row
    // before does not carry over.
    Publish(context::PreDownloadPageChanged{update::kPreDownloadPageNone, 0});
    // Set before the page events, since the panel weighs the engine state when it decides between
    // working and paused.
    SetEngine(c.kind, 1, c.paused);
    for (const auto& [page, code] : c.pageMessages)
      Publish(context::PreDownloadPageChanged{static_cast<update::PreDownloadPage>(page), code});
    EXPECT_EQ(Box()->currentIndex(), c.page);
    // Asking uses a separate path from the unasked reports: Ask() drops those first, then expects
    // exactly one answer with the status in the second value.
    EXPECT_EQ(Ask(LM_GAME_PREDLC_REQUEST),
              std::make_tuple(LM_GAME_PREDLC_STATE, int64_t{0}, int64_t{c.status}));
    // Pages 0 and 3 have no button, and looking one up there would give Control() nothing to
    // return.
    if (*c.buttonClass != '\0') {
      EXPECT_EQ(Class("btn_download_ctrl"), c.buttonClass);
      EXPECT_TRUE(Control("btn_download_ctrl")->isEnabled());
    }
    if (*c.titleId != '\0') {
      EXPECT_EQ(TextId("text_title"), c.titleId);
    }
    if (*c.infoId != '\0') {
      EXPECT_EQ(TextId("text_info"), c.infoId);
    }
  }
}

// The panel reports a status when it changes, not for each event: the second {1, 0} and the second
// {3, 0} are silent. The very first {0, 0} is reported although nothing was offered before, so a
// newly registered game learns where it stands.
TEST_F(PreDlcPanelTest, GameHearsEveryStatusChangeOnce) {
  // Page message, then what the game hears from the panel. The worker
  // itself tells the game when downloading starts (2, 1) and when a run
  // holds the pre-download back (-1, -1).
  const std::tuple<int, int, std::vector<int64_t>> steps[] = {
      {0, 0, {0}},  {1, 0, {1}}, {1, 0, {}},  {2, 0, {3}}, {2, 1, {}},
      {-1, -1, {}}, {2, 1, {}},  {3, 0, {4}}, {3, 0, {}},  {0, 0, {0}},
  };
  StartWindow();
  RegisterGame();
  for (const auto& [page, code, heard] : steps) {
    SCOPED_TRACE(testing::Message() << page << ", " << code);
    Publish(context::PreDownloadPageChanged{static_cast<update::PreDownloadPage>(page), code});
    // Gathers the whole list, so that an extra message fails the step just as a missing one does.
    std::vector<int64_t> got;
    for (const auto& [message, w, l] : GameGot()) {
      EXPECT_EQ(message, LM_GAME_PREDLC_STATE);
      got.push_back(l);
    }
    EXPECT_EQ(got, heard);
  }
}

TEST_F(PreDlcPanelTest, SizeAndSpeedQueriesReadTheProgressPage) {
  StartWindow();
  RegisterGame();
  // The progress page has to be current before the figures arrive, since the queries read them
  // from that page.
  Downloading();
  Publish(context::DownloadSpeed{kPreDownloadRun, 125, 4096});
  Publish(context::DownloadProgress{kPreDownloadRun, 3000, 1000});
  // The size answer carries total, then done; the speed answer carries the seconds left, then the
  // bytes per second.
  EXPECT_EQ(Ask(LM_GAME_PREDLC_SIZE_QUERY),
            std::make_tuple(LM_GAME_PREDLC_SIZE, int64_t{3000}, int64_t{1000}));
  EXPECT_EQ(Ask(LM_GAME_PREDLC_SPEED_QUERY),
            std::make_tuple(LM_GAME_PREDLC_SPEED, int64_t{125}, int64_t{4096}));
  // Any state that stands the download still tells its size, but no speed.
  const std::tuple<const char*, update::StateKind, bool> standing[] = {
      {"prepare", update::StateKind::kPrepare, false},
      {"remote request", update::StateKind::kRequestRemote, false},
      {"version check", update::StateKind::kCheckVersion, false},
      {"downloads", update::StateKind::kDownloadFiles, false},
      {"apply", update::StateKind::kApplyUpdate, false},
      {"engine paused", update::StateKind::kEnterGame, true},
  };
  for (const auto& [name, kind, paused] : standing) {
    SCOPED_TRACE(name);
    // No new figures or page events are published here. The answer changes with the engine state
    // alone, so that state is read when the question comes.
    SetEngine(kind, 1, paused);
    EXPECT_EQ(Ask(LM_GAME_PREDLC_SPEED_QUERY),
              std::make_tuple(LM_GAME_PREDLC_SPEED, int64_t{0}, int64_t{0}));
  }
  // The same 125 and 4096 return without being published again: standing still zeroes the answer,
  // not the stored figures. kRequestPatch belongs to this group, as it does not hold up the
  // pre-download.
  for (update::StateKind kind : {update::StateKind::kBase, update::StateKind::kRequestPatch,
                                 update::StateKind::kEnterGame, update::StateKind::kException}) {
    SetEngine(kind);
    EXPECT_EQ(Ask(LM_GAME_PREDLC_SPEED_QUERY),
              std::make_tuple(LM_GAME_PREDLC_SPEED, int64_t{125}, int64_t{4096}))
        << "kind " << static_cast<int>(kind);
  }
  Publish(
      context::PreDownloadPageChanged{update::kPreDownloadPageKept, -1});  // paused by the player
  // A pause by the player zeroes the speed too, although the engine state set last is one that
  // lets the download run.
  EXPECT_EQ(Ask(LM_GAME_PREDLC_SPEED_QUERY),
            std::make_tuple(LM_GAME_PREDLC_SPEED, int64_t{0}, int64_t{0}));
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageOffer,
                                          0});  // the progress page is no longer current
  // Once the page is gone even the size is zero, while a download that merely stands keeps telling
  // it.
  EXPECT_EQ(Ask(LM_GAME_PREDLC_SIZE_QUERY),
            std::make_tuple(LM_GAME_PREDLC_SIZE, int64_t{0}, int64_t{0}));
  EXPECT_EQ(Ask(LM_GAME_PREDLC_SPEED_QUERY),
            std::make_tuple(LM_GAME_PREDLC_SPEED, int64_t{0}, int64_t{0}));
}

// The panel shows the pre-download's figures only; an update's (the game's
// or the launcher's run) belong to the window's download page.
TEST_F(PreDlcPanelTest, PanelTakesOnlyThePreDownloadsFigures) {
  StartWindow();
  Downloading();
  Publish(context::DownloadProgress{kUpdateRun, 100, 50});
  // Both updates carry kUpdateRun. Without a check of the run id, this one would turn the button
  // to continue while the pre-download is still working.
  Publish(context::DownloadPaused{kUpdateRun, true});
  EXPECT_EQ(Text("text_info"), "");
  EXPECT_EQ(Class("btn_download_ctrl"), "btn_pause_predlc");
  Publish(context::DownloadProgress{kPreDownloadRun, 100, 50});
  EXPECT_EQ(Text("text_info"), "50%");
  Publish(context::DownloadProgress{kPreDownloadRun, 100,
                                    101});  // fewer total than done bytes: ignored
  EXPECT_EQ(Text("text_info"), "50%");
  EXPECT_EQ(kit::FindControl<QProgressBar>(Box()->currentWidget(), "progress")->value(), 50);
}

TEST_F(PreDlcPanelTest, PercentFollowsTheLanguage) {
  // The percentage is cut, not rounded: 2 of 3 is 66. In Turkish the sign comes before the number,
  // so 1 of 3 reads %33, while the Arabic row keeps it behind.
  const std::tuple<const char*, int64_t, int64_t, const char*, int> cases[] = {
      {"tr", 3, 1, "%33", 33},       {"en", 3, 1, "33%", 33}, {"ja", 3, 2, "66%", 66},
      {"tr", 200, 200, "%100", 100}, {"ar", 3, 1, "33%", 33},
  };
  for (const auto& [language, total, done, shown, bar] : cases) {
    SCOPED_TRACE(language);
    StartWindow(language);
    Downloading();
    Publish(context::DownloadProgress{kPreDownloadRun, total, done});
    EXPECT_EQ(Text("text_info"), shown);
    // Under the title, at the right edge of a right-to-left panel.
    const auto alignment = qobject_cast<QLabel*>(Control("text_info"))->alignment();
    // Compares the right-align bit with the language, so the four left-to-right rows must have it
    // clear as well.
    EXPECT_EQ((alignment & Qt::AlignRight) != 0, std::string(language) == "ar");
    EXPECT_EQ(kit::FindControl<QProgressBar>(Box()->currentWidget(), "progress")->value(), bar);
    // The window goes before the kit is shut down, so no widget outlives the kit it was built
    // from. The next row then starts in its own language.
    form_.reset();
    kit::Kit::Get().Shutdown();
  }
}

// A pause takes two steps. The click disables the button and hands the request to the worker; the
// panel changes its looks when DownloadPaused comes back. Until then the button stays disabled, so
// a second click cannot cross the first.
TEST_F(PreDlcPanelTest, PauseButtonWaitsForTheEngine) {
  StartWindow();
  RegisterGame();
  Downloading();
  // The popup is opened before the speed arrives, which shows that an open popup follows new
  // figures: 61 seconds become 00:01:01.
  Hover(true);
  Publish(context::DownloadSpeed{kPreDownloadRun, 61, 2048});
  auto* popup = OpenWindow<PreDlcPopupForm>("PreDlcPopupForm");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(kit::FindControl(popup, "text_dlc_time")->property("text").toString(), "00:01:01");
  // Throws away what opening the page sent, so the list compared below holds the report of the
  // pause alone.
  GameGot();
  auto* button = kit::FindControl<QAbstractButton>(Box()->currentWidget(), "btn_download_ctrl");
  button->click();
  Pump();
  EXPECT_FALSE(button->isEnabled());
  RunWorker();
  EXPECT_TRUE(EnginePaused());
  // The worker has paused the engine by now; the test publishes the engine's answer itself.
  Publish(context::DownloadPaused{kPreDownloadRun, true});
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(Class("btn_download_ctrl"), "btn_continue_predlc");
  EXPECT_EQ(TextId("text_title"), "STRING_PREDLC_PAUSE");
  EXPECT_TRUE(context_.preDownload.pausedByUser);
  // While paused the popup shows placeholders, since the last time and speed no longer hold.
  EXPECT_EQ(kit::FindControl(popup, "text_dlc_time")->property("text").toString(), "--:--:--");
  EXPECT_EQ(kit::FindControl(popup, "text_dlc_speed")->property("text").toString(), "0KB/S");
  EXPECT_EQ(GameGot(),
            (std::vector<std::tuple<uint32_t, int64_t, int64_t>>{{LM_GAME_PREDLC_STATE, 0, 2}}));
  // Resuming arrives by the same event with false, and has to undo the button, the title and the
  // player's pause flag together.
  Publish(context::DownloadPaused{kPreDownloadRun, false});
  EXPECT_EQ(Class("btn_download_ctrl"), "btn_pause_predlc");
  EXPECT_EQ(TextId("text_title"), "STRING_PREDLC_DOWNLOAD");
  EXPECT_FALSE(context_.preDownload.pausedByUser);
  EXPECT_EQ(GameGot(),
            (std::vector<std::tuple<uint32_t, int64_t, int64_t>>{{LM_GAME_PREDLC_STATE, 0, 3}}));
}

TEST_F(PreDlcPanelTest, ProgressButtonRestartsAStoppedPreDownload) {
  StartWindow();
  // Sets up a pause with no machine behind it: code -1 shows the progress page standing. There is
  // nothing to resume, so the click has to ask for a new run and clear the pause flag.
  context_.preDownload.pausedByUser = true;
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageProgress,
                                          -1});  // the machine is gone; the page stands paused
  EXPECT_EQ(Class("btn_download_ctrl"), "btn_continue_predlc");
  kit::FindControl<QAbstractButton>(Box()->currentWidget(), "btn_download_ctrl")->click();
  Pump();
  EXPECT_FALSE(context_.preDownload.pausedByUser);
  EXPECT_TRUE(context_.preDownload.wanted);
  RunWorker();
  EXPECT_TRUE(PreDownloadRunning());
  StopEngineWork();
  // While a run works, the button refuses and says why.
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageProgress, -1});
  // The same click is refused while another run works, with the message the offer page uses. The
  // page was published again first, so the button is back in its paused state.
  SetEngine(update::StateKind::kCheckVersion);
  kit::FindControl<QAbstractButton>(Box()->currentWidget(), "btn_download_ctrl")->click();
  Pump();
  auto* box = OpenWindow<MessageBox>("MsgBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(kit::TextIdOf(kit::FindControl(box, "content")), "STRING_ERROR_DLC_OCCUPIED");
  RunWorker();
  EXPECT_FALSE(PreDownloadRunning());
}

// The progress page's beat is the panel's own timer, running only while
// that page shows: an idle window has nothing ticking.
TEST_F(PreDlcPanelTest, TheTickRunsOnlyWhileTheProgressPageShows) {
  StartWindow();
  // The timer is found by its object name, so renaming it in the panel breaks this test and
  // nothing at compile time.
  auto* tick = form_->findChild<QTimer*>(QStringLiteral("predlc_tick"));
  ASSERT_NE(tick, nullptr);
  EXPECT_FALSE(tick->isActive());
  Downloading();
  EXPECT_TRUE(tick->isActive());
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageFinish, 0});  // finished
  EXPECT_FALSE(tick->isActive());
}

TEST_F(PreDlcPanelTest, TitleBeatsEveryTickUntilARunBlocks) {
  StartWindow();
  Downloading();
  const std::string word = kit::Kit::Get().Text("STRING_PREDLC_DOWNLOAD");
  // The dots run in a cycle of four: one, two, three, none. The fifth tick shows the start of the
  // next round.
  for (const char* dots : {".", "..", "...", "", "."}) {
    Tick();
    EXPECT_EQ(Text("text_title"), word + dots);
  }
  // A blocked title is frozen, not reset: it keeps the one dot it had, both here and under the
  // engine's pause below.
  SetEngine(update::StateKind::kPrepare);
  Tick();
  EXPECT_EQ(Text("text_title"), word + ".");
  SetEngine(update::StateKind::kEnterGame, 1, true);  // engine paused
  Tick();
  EXPECT_EQ(Text("text_title"), word + ".");
  SetEngine(update::StateKind::kEnterGame);
  // The dot count survives the change of title. It stood at one, the two blocked ticks did not
  // move it, and so this tick gives two dots.
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageProgress, 0});  // checking
  Tick();
  EXPECT_EQ(Text("text_title"), kit::Kit::Get().Text("STRING_CHECK_ASSET") + "..");
}

TEST_F(PreDlcPanelTest, PopupOpensOverThePanelAndClosesOnLeaveAndPageChange) {
  StartWindow();
  Downloading();
  // Published before the popup opens, so the popup must fill itself from figures the panel has
  // kept. It shows done before total, the reverse of the event's order: 1 GiB of 2 GiB reads
  // (1.00G/2.00G).
  Publish(context::DownloadProgress{kPreDownloadRun, 2 * 1073741824LL, 1073741824LL});
  Publish(context::DownloadSpeed{kPreDownloadRun, 3600, 1048576});
  Hover(true);
  auto* popup = OpenWindow<PreDlcPopupForm>("PreDlcPopupForm");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->size(), QSize(318, 212));
  EXPECT_EQ(popup->parentWidget(), form_.get());
  auto text = [popup](const char* name) {
    return kit::FindControl(popup, name)->property("text").toString().toStdString();
  };
  EXPECT_EQ(text("text_dlc_size"), "(1.00G/2.00G)");
  EXPECT_EQ(text("text_dlc_time"), "01:00:00");
  EXPECT_EQ(text("text_dlc_speed"), " 1.00M/S");
  const QRect window = form_->geometry();
  const int panelTop = Box()->mapToGlobal(QPoint(0, 0)).y();
  // QRect::right() and bottom() name the last pixel inside, so one is added to get the edge. The
  // popup ends 5 pixels short of the window's right edge and 5 above the panel.
  EXPECT_EQ(popup->geometry().right() + 1, window.right() + 1 - 5);
  EXPECT_EQ(popup->geometry().bottom() + 1, panelTop - 5);
  // A second enter must neither open another popup nor replace the first, hence the comparison of
  // pointers.
  Hover(true);  // one popup at a time
  EXPECT_EQ(OpenWindow<PreDlcPopupForm>("PreDlcPopupForm"), popup);
  Hover(false);
  EXPECT_EQ(OpenWindow("PreDlcPopupForm"), nullptr);
  // The popup of a page that is no longer current closes with the change.
  Hover(true);
  ASSERT_NE(OpenWindow("PreDlcPopupForm"), nullptr);
  // No leave event is sent here: the page change by itself has to close the popup, or it would go
  // on showing figures of a page that is gone.
  Publish(context::PreDownloadPageChanged{update::kPreDownloadPageFinish, 0});
  EXPECT_EQ(OpenWindow("PreDlcPopupForm"), nullptr);
}

TEST(PreDlcPopupPositionTest, CornerLeftOfTheEdgeAndAboveThePanelNeverNegative) {
  const QSize popup(318, 212);
  // x is the window's right edge less the gap and the popup's width: 100 + 1340 - 5 - 318 = 1117.
  // y is the panel's top less the gap and the popup's height: 600 - 5 - 212 = 383.
  EXPECT_EQ(PreDlcPopupPosition(QRect(100, 50, 1340, 750), 600, popup), QPoint(1117, 383));
  // Above a panel at 100 there is too little room: 100 - 5 - 212 = -117, which is raised to 0.
  EXPECT_EQ(PreDlcPopupPosition(QRect(0, 0, 1340, 750), 100, popup), QPoint(1017, 0));
  // A window mostly off the left side gives -1200 + 1340 - 5 - 318 = -183, raised to 0. The two
  // coordinates are limited separately, so y stays 383.
  EXPECT_EQ(PreDlcPopupPosition(QRect(-1200, 0, 1340, 750), 600, popup), QPoint(0, 383));
}

}  // namespace
}  // namespace kvx::ui::test
