// The main window driven as the engine (its events), a second launcher and
// the game client (their messages) drive it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <thread>

#include "context/window_messages.h"
#include "patch/exit_flag.h"
#include "platform/platform.h"
#include "ui/endpoint_watcher.h"
#include "ui/game_button.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/window_stack.h"
#include "ui/message_box.h"
#include "ui/qt_ui_sink.h"
#include "ui/tray_icon.h"
#include "ui_fixture.h"
#include "update/state_machine.h"

namespace kvx::ui::test {
namespace {

using MainFormTest = UiTest;

// Compares by text id, so the expectations hold in whatever language the window was started.
std::string ButtonText(MainForm* form) { return kit::TextIdOf(form->gameButton()); }

// Controls are looked up on the current page because names repeat: the check page and the download
// page both have a "progress". Look the control up again after a page change.
QWidget* Page(MainForm* form) { return form->assetTabs()->currentWidget(); }

TEST_F(MainFormTest, HideShowAndExit) {
  StartWindow();
  // Starting the window registers it with the context and opens the launcher's endpoint. LM_EXIT
  // has to undo both, and clear MainForm::Instance(), as the end of the test checks.
  EXPECT_NE(context_.mainWindow(), 0);
  EXPECT_TRUE(context_.LauncherEndpoint().IsOpen());
  Send(form_.get(), LM_HIDE_WINDOW);
  EXPECT_FALSE(form_->isVisible());
  Send(form_.get(), LM_SHOW_WINDOW);
  EXPECT_TRUE(form_->isVisible());
  RunWorker();
  EXPECT_EQ(EngineState(), update::StateKind::kBase);  // no run asked for
  Send(form_.get(), LM_HIDE_WINDOW);  // exiting from the tray: the window is hidden
  Send(form_.get(), LM_EXIT);
  EXPECT_TRUE(closed_);
  EXPECT_TRUE(patch::ExitRequested());
  EXPECT_EQ(context_.mainWindow(), 0);
  EXPECT_FALSE(context_.LauncherEndpoint().IsOpen());
  EXPECT_EQ(MainForm::Instance(), nullptr);
}

// A launcher update replaced the skin package: what else the package holds
// (common configuration, the worker's strings) is refreshed on the UI
// thread after the reload, before the run that waits for it goes on.
TEST_F(MainFormTest, SkinReloadRefreshesThePackageContentBeforeTheRunGoesOn) {
  auto sink = std::make_shared<QtUiSink>(context_, context_.BaseFolder(), env_.Join("skin-cache"));
  // Written by closures that run in Pump() on this thread, after the worker was joined, so it
  // needs no lock.
  std::vector<std::string> order;
  sink->SetAfterSkinReload([&order] { order.push_back("content"); });
  context_.SetUiSink(sink);
  // ReloadSkin must return without waiting for the UI thread. This thread is about to block in
  // join(), so a waiting call would deadlock here.
  std::thread worker(
      [this, &order] { context_.ui().ReloadSkin([&order] { order.push_back("run"); }); });
  worker.join();
  EXPECT_TRUE(order.empty());  // all of it happens on the UI thread
  Pump();
  EXPECT_EQ(order, (std::vector<std::string>{"content", "run"}));
}

TEST_F(MainFormTest, ShowWithARunRequestStartsOneOnlyWhenIdle) {
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  // The two ones carry the run request; the plain LM_SHOW_WINDOW in the first test passes none and
  // starts nothing.
  Send(form_.get(), LM_SHOW_WINDOW, 1, 1);
  RunWorker();
  // SetEngine and EngineState do not look at the same value: the window was told kDownloadFiles,
  // yet kBase is expected here, which is how the test sees that no run began.
  EXPECT_EQ(EngineState(), update::StateKind::kBase);
  // kEnterGame is a resting state for the game, so the same message now starts a run and also sets
  // launchAfter.
  SetEngine(update::StateKind::kEnterGame);
  Send(form_.get(), LM_SHOW_WINDOW, 1, 1);
  RunWorker();
  EXPECT_TRUE(GameRunStarted());
  EXPECT_TRUE(context_.flow.launchAfter());
}

TEST_F(MainFormTest, FreshMachineOffersTheInstall) {
  StartWindow();
  EXPECT_EQ(ButtonText(form_.get()), "STRING_GET_GAME");
  EXPECT_TRUE(form_->gameButton()->isEnabled());
  EXPECT_EQ(form_->assetTabs()->currentIndex(), kAssetPageSetup);
  // The setup page proposes the game path from the settings.
  auto* path = kit::FindControl(Page(form_.get()), "text_set_path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->property("text").toString().toStdString(), context_.settings.gamePath);
}

TEST_F(MainFormTest, InterruptedDownloadContinuesByItselfUnlessABoxWasShown) {
  // This file in the game folder marks an interrupted download; an empty map is enough. It is
  // written before StartWindow because the button text is expected right after it.
  env_.Write("game/tmp_version_map.txt", "{}");
  StartWindow();
  EXPECT_EQ(ButtonText(form_.get()), "STRING_DOWNLOAD_CONTINUE");
  SetEngine(update::StateKind::kPrepare);  // what the worker publishes for its run
  RunWorker();
  EXPECT_TRUE(GameRunStarted());
  // Ends the first run, so that a second one would show up in EngineState() below.
  StopEngineWork();
  SetEngine(update::StateKind::kBase);
  // Marking the box shown and then closed leaves no box open, but remembers that one was shown.
  // That alone must stop the automatic continue when StateChanged makes the form decide again.
  context_.flow.MarkMessageBoxShown();
  context_.flow.MarkMessageBoxClosed();
  Publish(context::StateChanged{});
  RunWorker();
  EXPECT_EQ(EngineState(), update::StateKind::kBase);
}

TEST_F(MainFormTest, LauncherCheckDisablesTheButtonAndShowsTheCheckPage) {
  StartWindow();
  SetEngine(update::StateKind::kPrepare, 0);
  // The event makes the form read the state that SetEngine put in place, so the order of the two
  // calls matters.
  Publish(context::StateChanged{});
  EXPECT_FALSE(form_->gameButton()->isEnabled());
  EXPECT_EQ(form_->assetTabs()->currentIndex(), kAssetPageCheck);
  // The value is taken as a percentage as it stands.
  Publish(context::ApplyProgress{38});
  EXPECT_EQ(kit::FindControl<QProgressBar>(Page(form_.get()), "progress")->value(), 38);
}

TEST_F(MainFormTest, DownloadProgressSpeedAndApply) {
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  Publish(context::StateChanged{});
  ASSERT_EQ(form_->assetTabs()->currentIndex(), kAssetPageDownload);
  auto* bar = kit::FindControl<QProgressBar>(Page(form_.get()), "progress");
  // The figures are total first, then done: 100 of 400 gives 25. Swapping them would turn a valid
  // event into one that is ignored, as the next step shows.
  Publish(context::DownloadProgress{kUpdateRun, 400, 100});
  EXPECT_EQ(bar->value(), 25);
  Publish(context::DownloadProgress{kUpdateRun, 100, 400});  // fewer total than done: ignored
  EXPECT_EQ(bar->value(), 25);
  // Nothing to download counts as complete, and the zero total must not be divided by.
  Publish(context::DownloadProgress{kUpdateRun, 0, 0});
  EXPECT_EQ(bar->value(), 100);
  // 360000 seconds are exactly 100 hours. The hours neither wrap at 24 nor get cut to two digits.
  Publish(context::DownloadSpeed{kUpdateRun, 360000, 1048576});
  const QString time =
      kit::FindControl(Page(form_.get()), "text_download_time")->property("text").toString();
  EXPECT_TRUE(time.contains("100:00:00")) << time.toStdString();
  QWidget* control = kit::FindControl(Page(form_.get()), "btn_download_ctrl");
  // isHidden() reads the widget's own flag, so the check does not depend on whether its parents
  // are on screen.
  EXPECT_FALSE(control->isHidden());
  // Applying cannot be paused from here: the first apply event hides the control and takes over
  // the same bar.
  Publish(context::ApplyProgress{70});
  EXPECT_TRUE(control->isHidden());
  EXPECT_EQ(bar->value(), 70);
}

TEST_F(MainFormTest, PauseKeepsTheTextIdAcrossALanguageSwitch) {
  // A file of this name in the game folder is enough to make the game count as installed.
  env_.Write("game/KORV", "x");
  StartWindow();
  ASSERT_EQ(ButtonText(form_.get()), "STRING_START_GAME");
  // Sets an id that differs from the one the form chose, so that the resume below must bring back
  // the remembered id and not a default.
  kit::SetTextId(form_->gameButton(), "STRING_UPDATE_GAME");
  Publish(context::DownloadPaused{kUpdateRun, true});
  EXPECT_EQ(ButtonText(form_.get()), "STRING_DLC_PAUSED");
  // Switching while paused is the hard case. If the form remembered the shown text instead of its
  // id, resuming would bring back the text of the former language.
  kit::Kit::Get().SwitchLanguage("de");
  Publish(context::DownloadPaused{kUpdateRun, false});
  EXPECT_EQ(ButtonText(form_.get()), "STRING_UPDATE_GAME");
  EXPECT_EQ(form_->gameButton()->property("text").toString().toStdString(),
            kit::Kit::Get().Text("STRING_UPDATE_GAME"));
}

TEST_F(MainFormTest, WindowOnTopAppliesAPendingLanguageOnce) {
  StartWindow();
  std::vector<std::string> switched;
  // The injected switcher just records the codes, so the kit's language stays as it is.
  form_->SetLanguageSwitcher([&switched](const std::string& code) { switched.push_back(code); });
  Send(form_.get(), LM_WINDOW_ON_TOP);
  EXPECT_TRUE(switched.empty());
  context_.settings.languageCode = "ja";
  // The flag, not the changed setting, is what makes the switch pending. The first
  // LM_WINDOW_ON_TOP uses it up and the second finds nothing to do, hence a single "ja".
  context_.flow.MarkLanguageChanged();
  Send(form_.get(), LM_WINDOW_ON_TOP);
  Send(form_.get(), LM_WINDOW_ON_TOP);
  EXPECT_EQ(switched, std::vector<std::string>{"ja"});
}

TEST_F(MainFormTest, CloseToTrayHides) {
  StartWindow();
  context_.settings.closeToHide = true;
  // A working engine would normally bring up the exit question, as the next test shows;
  // closeToHide goes first and the window just hides.
  SetEngine(update::StateKind::kDownloadFiles);
  form_->RequestClose();
  Pump();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(closed_);
}

TEST_F(MainFormTest, CloseWhileBusyAsksAndCancelKeepsEverything) {
  StartWindow();
  SetEngine(update::StateKind::kDownloadFiles);
  form_->close();  // the window manager's close goes the same way
  Pump();
  auto* box = OpenWindow<MessageBox>("MsgBox");
  ASSERT_NE(box, nullptr);
  // The exit confirmation swaps the looks: confirm is the quiet button.
  EXPECT_EQ(kit::FindControl(box, "btn_yes")->property("class").toString(), "btn_no");
  // Clicks go by control name, not by looks: btn_no is the cancel answer even though btn_yes
  // carries the class "btn_no".
  box->Click("btn_no");
  Pump();
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(form_->isVisible());
  // The flag has to fall with the box, because an open box holds back automatic updates.
  EXPECT_FALSE(context_.flow.messageBoxOpen());
  form_->RequestClose();
  Pump();
  box = OpenWindow<MessageBox>("MsgBox");
  ASSERT_NE(box, nullptr);
  box->Click("btn_yes");
  Pump();
  EXPECT_TRUE(closed_);
}

TEST_F(MainFormTest, FirstRunAsksOnceHowToClose) {
  context_.flow.SetFirstRun(true);
  StartWindow();
  form_->RequestClose();
  Pump();
  auto* box = OpenWindow<OptionsBox>("OptionsBox");
  ASSERT_NE(box, nullptr);
  // Escape: no answer, nothing changes, and the question is not asked again.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers straight to the box, so the key needs no keyboard focus.
  QCoreApplication::sendEvent(box, &escape);
  Pump();
  EXPECT_EQ(OpenWindow<OptionsBox>("OptionsBox"), nullptr);
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(form_->isVisible());
  // The second request finds the question already used up, though it got no answer, and falls back
  // to the stored setting.
  form_->RequestClose();
  Pump();
  EXPECT_TRUE(closed_);  // closeToHide off: exits without asking again
}

TEST_F(MainFormTest, FirstRunChoosingExitStoresItAndExits) {
  context_.flow.SetFirstRun(true);
  // Starts from the opposite value, so that the false below can only come from the choice made in
  // the box.
  context_.settings.closeToHide = true;
  StartWindow();
  form_->RequestClose();
  Pump();
  auto* box = OpenWindow<OptionsBox>("OptionsBox");
  ASSERT_NE(box, nullptr);
  // Entry 1 is the one that exits.
  box->Select(1);
  box->Click("btn_ok");
  Pump();
  EXPECT_FALSE(context_.settings.closeToHide);
  EXPECT_TRUE(closed_);
  // A second context reads the settings back from disk; checking context_ alone would not show
  // that they were saved.
  context::LauncherContext reread;
  reread.SetBaseFolder(context_.BaseFolder());
  ASSERT_TRUE(reread.LoadSettings());
  EXPECT_FALSE(reread.settings.closeToHide);
}

TEST_F(MainFormTest, TrayMenuItemsSendTheirMessages) {
  StartWindow();
  ASSERT_NE(form_->tray(), nullptr);
  // The items are keyed by the window message they send, so choosing one takes the same path as a
  // message from outside.
  const auto& items = form_->tray()->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.at(LM_SHOW_WINDOW).toStdString(), kit::Kit::Get().Text("STRING_NOTIFYTRAY_OPEN"));
  Send(form_.get(), LM_HIDE_WINDOW);
  form_->tray()->Choose(LM_SHOW_WINDOW);
  Pump();
  EXPECT_TRUE(form_->isVisible());
  form_->tray()->Choose(LM_EXIT);
  Pump();
  EXPECT_TRUE(closed_);
}

// Builds the block a tray balloon arrives in. The title starts at byte 0, the text at 128 and the
// window id at 2688. The title field holds 64 characters of two bytes each, which is why the text
// starts at 128. Bytes not written stay zero and so end the strings.
std::string BalloonBlock(const std::u16string& title, const std::u16string& text, int64_t window) {
  std::string block(kTrayBalloonBytes, '\0');
  // Writes UTF-16 with the low byte first: 'Ü' (U+00DC) becomes DC 00. The length is not checked,
  // so a caller must keep each value within its field or it runs into the next one.
  auto put = [&block](size_t offset, const std::u16string& value) {
    for (size_t i = 0; i < value.size(); ++i) {
      block[offset + 2 * i] = static_cast<char>(value[i] & 0xFF);
      block[offset + 2 * i + 1] = static_cast<char>(value[i] >> 8);
    }
  };
  put(0, title);
  put(128, text);
  // Also low byte first: 0x1234 becomes 34 12 followed by six zero bytes. The shift binds tighter
  // than the mask, so each step picks out one byte.
  for (int i = 0; i < 8; ++i) block[2688 + i] = static_cast<char>(window >> (8 * i) & 0xFF);
  return block;
}

TEST(TrayBalloonTest, ReadsTheFixedFields) {
  TrayBalloon balloon;
  ASSERT_TRUE(ParseTrayBalloon(BalloonBlock(u"Übersicht", u"Neue Version 読み", 0x1234), &balloon));
  EXPECT_EQ(balloon.title, QString::fromUtf8("Übersicht"));
  EXPECT_EQ(balloon.text, QString::fromUtf8("Neue Version 読み"));
  EXPECT_TRUE(balloon.soundFile.isEmpty());
  EXPECT_EQ(balloon.flashWindow, 0x1234);
  // A title filling its 64 characters without a terminator stops at the field's end.
  ASSERT_TRUE(ParseTrayBalloon(BalloonBlock(std::u16string(64, u'a'), u"b", 0), &balloon));
  EXPECT_EQ(balloon.title.size(), 64);
  // A block one byte short is refused as a whole, not read as far as it goes.
  EXPECT_FALSE(ParseTrayBalloon(std::string(kTrayBalloonBytes - 1, '\0'), &balloon));
}

TEST_F(MainFormTest, MessagesFromOtherProcessesReachTheWindow) {
  StartWindow();
  EndpointWatcher watcher(context_.LauncherEndpoint());
  platform::ChannelMessage hide;
  hide.message = LM_HIDE_WINDOW;
  ASSERT_TRUE(platform::SendChannelMessage(context::kLauncherWindowName,
                                           context_.LauncherEndpoint().Id(), hide));
  platform::ChannelMessage balloon;
  balloon.message = platform::kCopyDataMessage;
  balloon.dwData = 1;  // not a balloon: ignored
  balloon.data = BalloonBlock(u"t", u"x", 0);
  ASSERT_TRUE(platform::SendChannelMessage(context::kLauncherWindowName,
                                           context_.LauncherEndpoint().Id(), balloon));
  // Drain() counts the messages it took off the endpoint, including the balloon that had no
  // effect.
  EXPECT_EQ(watcher.Drain(), 2);
  EXPECT_FALSE(form_->isVisible());
  // The exit message stops the watcher from inside its own delivery, as the
  // launcher does; what comes after it is not delivered.
  form_->SetOnClosed([this, &watcher] {
    closed_ = true;
    watcher.Stop();
  });
  platform::ChannelMessage exitMessage;
  exitMessage.message = LM_EXIT;
  ASSERT_TRUE(platform::SendChannelMessage(context::kLauncherWindowName,
                                           context_.LauncherEndpoint().Id(), exitMessage));
  ASSERT_TRUE(platform::SendChannelMessage(context::kLauncherWindowName,
                                           context_.LauncherEndpoint().Id(), hide));
  // One, not two: the hide message was queued behind the exit, and the Stop() called during
  // delivery ends the drain.
  EXPECT_EQ(watcher.Drain(), 1);
  Pump();
  EXPECT_TRUE(closed_);
}

TEST_F(MainFormTest, GameRegistrationKeepsLiveWindowsOnce) {
  StartWindow();
  platform::MessageEndpoint game;
  ASSERT_TRUE(game.Open(context::kGameWindowName));
  // Registering a game also clears out windows that no longer exist, so this id must be gone from
  // the list afterwards.
  context_.SetGameWindows({999999999});  // long gone
  Send(form_.get(), LM_GAME_REGISTER, 0, game.Id());
  // A repeated registration must not add a second entry, or the game would be sent things twice.
  Send(form_.get(), LM_GAME_REGISTER, 0, game.Id());
  EXPECT_EQ(context_.GameWindows(), std::vector<int64_t>{game.Id()});
  // Queries are answered from the worker.
  Send(form_.get(), LM_GAME_PREDLC_SIZE_QUERY);
  platform::ChannelMessage answer;
  // The empty read shows that the query was not answered on the UI thread; the answer appears
  // after the worker has run.
  EXPECT_FALSE(game.Receive(&answer, 0));
  RunWorker();
  ASSERT_TRUE(game.Receive(&answer, 0));
  EXPECT_EQ(answer.message, LM_GAME_PREDLC_SIZE);
}

}  // namespace
}  // namespace kvx::ui::test
