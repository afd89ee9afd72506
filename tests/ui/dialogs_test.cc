// The message box, options box and install path dialog answered as a
// player would.
#include <gtest/gtest.h>

#include "context/window_messages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/message_box.h"
#include "ui/setup_path_form.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

using DialogsTest = UiTest;

// A button whose text is left empty is hidden. The no button answers 0, and the answer arrives
// only once events are pumped after the click, so done runs when the box is already closing.
TEST_F(DialogsTest, EmptyYesTextShowsOnlyNo) {
  StartWindow();
  std::vector<int> answers;
  context::MessageBoxRequest request;
  request.title = context::UiText::Id("STRING_NOTICE");
  request.content = context::UiText::Literal("Plain text content");
  request.noButton = context::UiText::Id("STRING_CANCEL");
  request.done = [&answers](int yes) { answers.push_back(yes); };
  context_.ShowMessageBox(std::move(request));
  // Already true before events are pumped, so code that checks the flag right after asking sees
  // the box as open.
  EXPECT_TRUE(context_.flow.messageBoxOpen());
  Pump();
  auto* box = OpenWindow<MessageBox>("MsgBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(kit::FindControl(box, "btn_yes")->isHidden());
  EXPECT_FALSE(kit::FindControl(box, "btn_no")->isHidden());
  EXPECT_EQ(kit::FindControl(box, "content")->property("text").toString(), "Plain text content");
  // Holds when the main window is disabled or the box is modal; either one keeps the player from
  // using the window behind it.
  EXPECT_FALSE(form_->isEnabled() && box->isModal() == false);
  box->Click("btn_no");
  EXPECT_TRUE(answers.empty());  // delivered after the window started closing
  Pump();
  EXPECT_EQ(answers, std::vector<int>{0});
  EXPECT_FALSE(context_.flow.messageBoxOpen());
  // Unlike messageBoxOpen(), this stays set after the box has closed.
  EXPECT_TRUE(context_.flow.messageBoxShownThisRun());
}

TEST_F(DialogsTest, EmptyNoTextShowsOnlyYesWithTheFocus) {
  StartWindow();
  std::vector<int> answers;
  context::MessageBoxRequest request;
  request.title = context::UiText::Id("STRING_ERROR_NOTICE");
  request.content = context::UiText::Id("STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
  request.yesButton = context::UiText::Id("STRING_CONFIRM");
  request.done = [&answers](int yes) { answers.push_back(yes); };
  MessageBox* box = OpenMessageBox(context_, std::move(request));
  ASSERT_NE(box, nullptr);
  Pump();
  QWidget* yes = kit::FindControl(box, "btn_yes");
  EXPECT_TRUE(kit::FindControl(box, "btn_no")->isHidden());
  // focusWidget() names the child that has the focus within the box even if the box is not the
  // active window, so the check does not depend on the window manager.
  EXPECT_EQ(box->focusWidget(), yes);
  box->Click("btn_yes");
  Pump();
  EXPECT_EQ(answers, std::vector<int>{1});
}

// StartWindow() is left out on purpose. The request is dropped: no box, no open flag left behind
// and no call of done, so a caller must not count on getting an answer.
TEST_F(DialogsTest, BoxesWithoutAMainWindowAreDropped) {
  std::vector<int> answers;
  context::MessageBoxRequest request;
  request.yesButton = context::UiText::Id("STRING_CONFIRM");
  request.done = [&answers](int yes) { answers.push_back(yes); };
  context_.ShowMessageBox(std::move(request));
  Pump();
  EXPECT_EQ(OpenWindow("MsgBox"), nullptr);
  EXPECT_FALSE(context_.flow.messageBoxOpen());
  EXPECT_TRUE(answers.empty());
}

TEST_F(DialogsTest, OptionsBoxAnswersTheChoiceAndCloseButtonAnswersNothing) {
  StartWindow();
  std::vector<int> answers;
  // Builds a new request for each opening, since the request is moved into the box.
  auto open = [&answers] {
    context::OptionsBoxRequest request;
    request.question = context::UiText::Id("STRING_SHUT_OPTION_NOTICE");
    request.groupName = "shutdown_options";
    request.options = {context::UiText::Id("STRING_SHUT_OPTION_TRAYICON"),
                       context::UiText::Id("STRING_SHUT_OPTION_EXIT")};
    request.initialIndex = 1;
    request.button = context::UiText::Id("STRING_CONFIRM");
    request.done = [&answers](int index) { answers.push_back(index); };
    return OpenOptionsBox(std::move(request));
  };
  OptionsBox* box = open();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->selected(), 1);
  // Closing gives no answer at all, not even the preselected index 1; only btn_ok delivers the
  // selection.
  box->Click("btn_close");
  Pump();
  EXPECT_TRUE(answers.empty());
  box = open();
  box->Select(0);
  box->Click("btn_ok");
  Pump();
  EXPECT_EQ(answers, std::vector<int>{0});
}

// The game folder's name is appended with exactly one slash, whether the chosen folder is the
// root, ends in a slash or does not. The colour changes at 8 GiB, 8 * 1024^3 = 8589934592 bytes:
// one byte less is red, the exact amount is not.
TEST(SetupPathTest, TargetsAndColours) {
  EXPECT_EQ(InstallTargetFor("/"), "/Verdanor Game");
  EXPECT_EQ(InstallTargetFor("/home/p/Games"), "/home/p/Games/Verdanor Game");
  EXPECT_EQ(InstallTargetFor("/home/p/Games/"), "/home/p/Games/Verdanor Game");
  EXPECT_STREQ(FreeSpaceColor(8589934591ull), "red");
  EXPECT_STREQ(FreeSpaceColor(8589934592ull), "graya2");
  uint64_t bytes = 0;
  // Free space is reported for a folder that does not exist yet, as an install target often does
  // not; only the empty path fails.
  EXPECT_TRUE(FreeSpaceFor("/tmp/surely/not/there/yet", &bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(FreeSpaceFor("", &bytes));
}

TEST_F(DialogsTest, PickedFolderBecomesTheInstallFolderAtOnce) {
  StartWindow();
  std::vector<int> answers;
  SetupPathForm* dialog = form_->OpenSetupPath();
  ASSERT_NE(dialog, nullptr);
  // Writing a file creates the folder that is then picked as the target.
  env_.Write("disk/.keep", "");
  ASSERT_TRUE(dialog->ShowTarget(env_.Join("disk"), true));
  EXPECT_EQ(context_.settings.gamePath, env_.Join("disk/Verdanor Game"));
  // A second context that loads from the same base folder proves that the path was written to disk
  // and not only changed in memory.
  context::LauncherContext reread;
  reread.SetBaseFolder(context_.BaseFolder());
  ASSERT_TRUE(reread.LoadSettings());
  EXPECT_EQ(reread.settings.gamePath, env_.Join("disk/Verdanor Game"));
  EXPECT_EQ(kit::FindControl(dialog, "text_set_path")->property("text").toString().toStdString(),
            env_.Join("disk/Verdanor Game"));
  // Closing the dialog does not take the picked path back; it only means that no install begins.
  dialog->Click("btn_close");
  Pump();
  EXPECT_EQ(OpenWindow("SetupPathForm"), nullptr);
  // Cancelled: the worker only re-reads the installed version; no run starts.
  worker_.RunUntilIdle();
  EXPECT_EQ(context_.currentState, nullptr);
  EXPECT_EQ(context_.VersionsSnapshot().game, "");
}

TEST_F(DialogsTest, AFolderThatCannotBeWrittenIsRefusedWithAMessage) {
  StartWindow();
  // A copy, so that the comparison below still has the old path if the dialog changes the setting.
  const std::string before = context_.settings.gamePath;
  SetupPathForm* dialog = form_->OpenSetupPath();
  ASSERT_NE(dialog, nullptr);
  // Not even root creates files in /proc.
  EXPECT_FALSE(dialog->ShowTarget("/proc", true));
  EXPECT_EQ(context_.settings.gamePath, before);
  // The refusal is returned at once, but the message box can only be found after events have been
  // pumped.
  Pump();
  auto* box = OpenWindow<MessageBox>("MsgBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(kit::FindControl(box, "content")->property("text").toString().toStdString(),
            kit::Kit::Get().Text("STRING_ERROR_GAME_PATH_READ_ONLY"));
}

}  // namespace
}  // namespace kvx::ui::test
