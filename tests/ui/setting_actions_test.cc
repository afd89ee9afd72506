// The settings window's buttons that act at once (repair, the two updates,
// the links), their state while the engine works, the hand-over to a
// running game, the folder check for a folder the launcher cannot write,
// and a speed cap confirmed in the window reaching a running download.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <chrono>
#include <filesystem>

#include "context/window_messages.h"
#include "download/downloader_instance.h"
#include "download/test_file_server.h"
#include "patch/md5.h"
#include "platform/platform.h"
#include "setting_form_fixture.h"
#include "ui/game_folder_check.h"
#include "ui/setting_pages.h"
#include "update/enter_game_state.h"

namespace kvx::ui::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Clicks buttons in the settings window and checks what leaves it: the run started, the reports,
// the opened addresses and the window's result. Most tests are driven by tables whose rows pair a
// button or an engine state with the expected outcome. A click is followed by Pump for the
// window's side and, where a run matters, by RunWorker before the engine's state is read. The
// folder check stands apart, with its own temporary folder and a child process, and the speed test
// moves a real transfer on the test's thread.
class SettingActionsTest : public SettingFormTest {
 public:
  // Writing the files does not change what the context knows, so it reads the version again at the
  // end. The version map also serves as a marker: whether it still exists later tells a repair
  // from an update.
  void InstallGame() {
    env_.Write("game/" + platform::ExecutableName("KORV"), "game");
    env_.Write("game/version_map.txt", "version\t1_0_3\t\t0\n");
    context_.ReadLocalGameVersion();
  }
  // Changes a setting on the general page that no immediate button may apply.
  void ChangeCloseSetting(SettingForm* form) {
    kit::FindControl<QAbstractButton>(form, "option_trayicon")->click();
  }
};

// One button and what must hold after its run has started. reports is compared whole, so both the
// order and the number of entries count.
struct ImmediateCase {
  const char* button;
  std::vector<std::string> reports;
  bool launchAfter;
  bool mapDeleted;
  int32_t target;  // of the run the button starts
};
// GoogleTest finds this overload by the argument's type and names the button in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const ImmediateCase& c, std::ostream* out) { *out << c.button; }

class ImmediateButtonTest : public SettingActionsTest,
                            public ::testing::WithParamInterface<ImmediateCase> {};

TEST_P(ImmediateButtonTest, ButtonStartsItsRunAndClosesTheWindowUnapplied) {
  InstallGame();
  // The flag starts as the opposite of the expected value, so the check below passes only if the
  // button really sets it. The repair row expects false and therefore starts from true.
  context_.flow.SetLaunchAfter(!GetParam().launchAfter);
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  ChangeCloseSetting(form);
  Control<QPushButton>(form, GetParam().button)->click();
  Pump();
  EXPECT_EQ(OpenWindow("SettingForm"), nullptr);
  EXPECT_EQ(results, std::vector<int>{kSettingsCancelled});
  EXPECT_FALSE(context_.settings.closeToHide) << "the page's change is not applied";
  // The window has already closed as cancelled by now; the worker's turn comes before the engine's
  // state and target are read.
  RunWorker();
  EXPECT_NE(EngineState(), update::StateKind::kBase) << "a run started";
  EXPECT_EQ(EngineTarget(), GetParam().target);
  EXPECT_EQ(context_.flow.launchAfter(), GetParam().launchAfter);
  EXPECT_EQ(fs::exists(env_.Join("game/version_map.txt")), !GetParam().mapDeleted);
  EXPECT_EQ(reports, GetParam().reports);
}

// The two flags are launchAfter and mapDeleted, in that order. Only the game update asks for a
// launch afterwards, and only the repair removes the version map.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ImmediateButtonTest,
    ::testing::Values(ImmediateCase{"btn_repair_game",
                                    {"ui setting_button click_repair"},
                                    false,
                                    true,
                                    update::kGameTarget},
                      ImmediateCase{"btn_game_update",
                                    {"detail 20", "event click_launch_update_game"},
                                    true,
                                    false,
                                    update::kGameTarget},
                      ImmediateCase{"btn_launcher_update",
                                    {"detail 21", "event click_launch_update_launcher"},
                                    false,
                                    false,
                                    update::kLauncherTarget}),
    [](const auto& case_info) { return std::string(case_info.param.button); });

// Engine states and which buttons the pages then offer.
struct BusyCase {
  const char* name;
  update::StateKind kind;
  // Matters together with kind: kDownloadFiles blocks btn_find_game with target 1 but leaves it
  // usable with target 0.
  int32_t target;
  bool findGame;
  // One value for three buttons, which are expected to change together.
  bool repairAndUpdates;
};
void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

class BusyButtonsTest : public SettingActionsTest,
                        public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyButtonsTest, ButtonsFollowTheEngineOnEveryRefresh) {
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Looks the control up on each call, so it reads the state at that moment.
  auto enabled = [&](const char* name) { return Control(form, name)->isEnabled(); };
  // The starting point: all four are usable, so a button found disabled later was disabled by the
  // engine's state.
  EXPECT_TRUE(enabled("btn_find_game") && enabled("btn_repair_game") &&
              enabled("btn_game_update") && enabled("btn_launcher_update"));
  SetEngine(GetParam().kind, GetParam().target);
  // In place before StateChanged is published, so the message finds it; the main form takes
  // ownership.
  form_->AddPart(std::make_unique<SettingWindowRefresher>());
  Publish(context::StateChanged{});
  EXPECT_EQ(enabled("btn_find_game"), GetParam().findGame);
  for (const char* name : {"btn_repair_game", "btn_game_update", "btn_launcher_update"}) {
    EXPECT_EQ(enabled(name), GetParam().repairAndUpdates) << name;
  }
  // Going back to rest shows that a refresh also enables buttons again, not just disables them.
  SetEngine(update::StateKind::kBase);
  Publish(context::StateChanged{});
  EXPECT_TRUE(enabled("btn_find_game") && enabled("btn_repair_game"));
}

// kEnterGame and kException leave every button usable although the engine is not in kBase, so a
// test for kBase alone would be too strict.
INSTANTIATE_TEST_SUITE_P(
    States, BusyButtonsTest,
    ::testing::Values(BusyCase{"game_prepare", update::StateKind::kPrepare, 1, false, false},
                      BusyCase{"game_download", update::StateKind::kDownloadFiles, 1, false, false},
                      BusyCase{"game_apply", update::StateKind::kApplyUpdate, 1, false, false},
                      BusyCase{"game_resting", update::StateKind::kEnterGame, 1, true, true},
                      BusyCase{"game_failed", update::StateKind::kException, 1, true, true},
                      BusyCase{"launcher_check", update::StateKind::kDownloadFiles, 0, true,
                               false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingActionsTest, RunningGameIsBroughtForwardInsteadOfRepairOrUpdate) {
  InstallGame();
  // The lock and the endpoint below make the game count as running. Both are locals of the test,
  // so they last through both buttons.
  platform::InstanceLock gameLock;
  ASSERT_EQ(gameLock.Acquire(update::kGameInstanceLockName),
            platform::InstanceLock::Result::kAcquired);
  platform::MessageEndpoint gameWindow;
  ASSERT_TRUE(gameWindow.Open(context::kGameWindowName));
  StartWindow();
  for (const char* button : {"btn_repair_game", "btn_game_update"}) {
    // The previous round hid the form and left a result behind; without these two resets the
    // second button's checks would not stand on their own.
    form_->show();
    results.clear();
    SettingForm* form = Open();
    ASSERT_NE(form, nullptr);
    Control<QPushButton>(form, button)->click();
    Pump();
    EXPECT_EQ(OpenWindow("SettingForm"), nullptr) << button;
    EXPECT_EQ(results, std::vector<int>{kSettingsCancelled}) << button;
    EXPECT_FALSE(form_->isVisible()) << button << ": the launcher steps aside";
    // Gives a run queued by mistake the chance to start, so that the checks for kBase and the kept
    // version map mean something.
    RunWorker();
    EXPECT_EQ(EngineState(), update::StateKind::kBase) << button;
    EXPECT_TRUE(fs::exists(env_.Join("game/version_map.txt"))) << button;
    // Not cleared between rounds, so at the second button this covers both.
    EXPECT_TRUE(reports.empty()) << button;
  }
}

struct LinkCase {
  const char* button;
  std::map<std::string, std::string> urls;
  // Empty when the click must open nothing.
  std::vector<std::string> opened;
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.button; }

class LinkTest : public SettingActionsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, OnlyWebAddressesOfTheRightKeyOpen) {
  StartWindow();
  // Replaces the whole map, so the window knows only the addresses of this row.
  context_.remoteContent.Get().linkUrls = GetParam().urls;
  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  Control<QPushButton>(form, GetParam().button)->click();
  Pump();
  EXPECT_EQ(opened, GetParam().opened);
  EXPECT_EQ(OpenWindow("SettingForm"), form) << "the links keep the window open";
}

// Plain http is accepted as well as https. A missing Privacy entry opens nothing rather than
// falling back to Service, and a file address is refused even under the right key. Both buttons
// appear twice, so they could not serve as unique test names.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(
        LinkCase{"btn_agreement",
                 {{"Service", "https://example.org/terms"}, {"Privacy", "https://example.org/p"}},
                 {"https://example.org/terms"}},
        LinkCase{"btn_privacy",
                 {{"Service", "https://example.org/terms"}, {"Privacy", "http://example.org/p"}},
                 {"http://example.org/p"}},
        LinkCase{"btn_privacy", {{"Service", "https://example.org/terms"}}, {}},
        LinkCase{"btn_agreement", {{"Service", "file:///etc/passwd"}}, {}}));

// The check runs in a child process without root rights: root may write
// in any folder, and the player usually is not root.
struct WritableCase {
  const char* name;
  mode_t mode;
  bool withGame;
  GameFolderVerdict verdict;
};
void PrintTo(const WritableCase& c, std::ostream* out) { *out << c.name; }

class FolderCheckTest : public ::testing::TestWithParam<WritableCase> {};

TEST_P(FolderCheckTest, GameFolderMustHoldTheGameAndBeWritable) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/kvx-folder-check-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string folder = root + "/game";
  fs::create_directories(folder);
  if (GetParam().withGame) {
    ASSERT_TRUE(base::WriteFileAtomic(folder + "/" + platform::ExecutableName("KORV"), "g"));
  }
  // mkdtemp creates the folder for its owner alone; a child that gave up root could not reach the
  // game folder inside it without this. chmod ignores the umask, so 0777 below takes effect in
  // full. The executable is written earlier, while the folder is still writable.
  chmod(root.c_str(), 0755);
  chmod(folder.c_str(), GetParam().mode);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only a root run has to change user; any other goes straight to the check. If the change
    // fails, the child reports 90 instead of a verdict.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(90);
    context::LauncherContext context;
    // The verdict travels as the exit status, which keeps only the low 8 bits, so its values have
    // to stay within 0 to 255. _exit skips the exit handlers and output buffers copied from the
    // test process.
    _exit(static_cast<int>(CheckGameFolder(context, folder)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // After waitpid, because the child uses the folder until it exits, and before the assertions, so
  // a failed one does not leave the folder behind.
  fs::remove_all(root);
  // False if a signal ended the child, in which case WEXITSTATUS would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(GetParam().verdict));
}

// The last row sets the precedence: a folder that is both empty and read-only is reported as
// having no game.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderCheckTest,
    ::testing::Values(WritableCase{"writable_game", 0777, true, GameFolderVerdict::kAccepted},
                      WritableCase{"read_only_game", 0555, true, GameFolderVerdict::kReadOnly},
                      WritableCase{"writable_empty", 0777, false, GameFolderVerdict::kNoGame},
                      WritableCase{"read_only_empty", 0555, false, GameFolderVerdict::kNoGame}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingActionsTest, ConfirmedSpeedCapSlowsTheRunningDownload) {
  kvx::test::TestFileServer server;
  // 8388608 bytes. The four measured spans last 2.2 seconds, about 4400000 bytes at 2000000 a
  // second, so the file does not run out before the second measurement.
  const std::string content = kvx::test::MakeContent(8 << 20, 5);
  server.AddFile("big.bin", content);
  server.SetSlowRate(2000000, true);
  engine_->InitDownloader(download::ConfigFromContext(context_));
  // Connects the confirmed setting to this engine; it has to be set before btn_confirm is clicked.
  context_.hooks.applySpeedLimit = [this](int mode) { engine_->ApplySpeedLimit(mode); };
  engine_->SetActiveHosts({server.BaseUrl("a")});
  engine_->DownloadFile("big.bin", env_.Join("big.bin"),
                        patch::Md5OfBytes(content.data(), content.size()),
                        static_cast<int64_t>(content.size()), nullptr, nullptr, 7);
  // Steps the transfer for the given time and returns the bytes gained. It is the only thing here
  // that drives the engine directly, so both measurements use the same loop and the same 800 ms.
  auto bytesIn = [this](std::chrono::milliseconds span) {
    const int64_t start = engine_->doneBytes();
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) engine_->ProcessTransfers(5ms);
    return engine_->doneBytes() - start;
  };
  bytesIn(300ms);  // the transfer is under way
  const int64_t before = bytesIn(800ms);
  ASSERT_GT(before, 400000) << "the uncapped transfer runs near the server's pace";

  SettingForm* form = Open();
  ASSERT_NE(form, nullptr);
  Control<QAbstractButton>(form, "option_limit_speed")->click();
  TypeSpeed(Control<QLineEdit>(form, "text_speed"), QStringLiteral("100"));
  form->Click("btn_confirm");
  Pump();
  bytesIn(300ms);  // what was in flight at the change
  const int64_t after = bytesIn(800ms);
  // The capped span must bring less than a quarter of the first. With the smallest baseline let
  // through, 400001 bytes, at most 100000 may arrive.
  EXPECT_LT(after * 4, before) << "before " << before << " after " << after;
  // The download is still unfinished, and the server is a local that goes away before the
  // fixture's engine does.
  engine_->Shutdown();
}

}  // namespace
}  // namespace kvx::ui::test
