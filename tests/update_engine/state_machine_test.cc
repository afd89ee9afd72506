// The machine's rules (changing state, routing download results) and the
// helpers the states share: request paths and the gate answer's switches.
#include "update/state_machine.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include "base/json_util.h"
#include "context/window_messages.h"
#include "update/gate_answer.h"
#include "update/gate_query.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

// A state that records what happens to it.
class RecordingState : public update::State {
 public:
  // The log is borrowed, and the state writes to it even from its destructor, so the vector has to
  // outlive the state.
  RecordingState(update::UpdateServices& services, StateKind kind, int32_t runTarget,
                 std::vector<std::string>* log, std::string name)
      : State(services, runTarget), kind_(kind), log_(log), name_(std::move(name)) {}
  // Deletion is logged apart from the exit, so a test can see that a replaced state lives until
  // its successor has been entered.
  ~RecordingState() override { log_->push_back(name_ + " deleted"); }
  using State::Exit;

  StateKind Kind() const override { return kind_; }
  // The suffix records whether a predecessor was handed in: a state entered with a null previous
  // logs " first".
  void Enter(State* previous) override {
    log_->push_back(name_ + " entered" + (previous ? "" : " first"));
  }
  void Update() override {}
  void Exit(State* next) override { log_->push_back(name_ + " exited" + (next ? "" : " last")); }
  void OnMemoryDownloaded(int code, const std::string&, const char* data, size_t size,
                          const std::string&) override {
    // The text is built from pointer and size, so the data needs no terminating zero, but a test
    // has to pass the exact length.
    log_->push_back(name_ + " got " + std::to_string(code) + " " + std::string(data, size));
  }
  bool IsTransferring() const override { return transferring; }

  // Public so that a test can set it before it gives the state away.
  bool transferring = false;

 private:
  StateKind kind_;
  std::vector<std::string>* log_;
  std::string name_;
};

class StateMachineTest : public UpdateEngineTest {
 protected:
  // The process belongs to the base fixture, while log_ is a member of this class and is destroyed
  // first. A state still current at the end of a test would log its deletion into a dead vector,
  // so each test that enters a state also has it leave.
  StateMachineTest() { StartProcess(); }
  std::unique_ptr<RecordingState> Make(StateKind kind, int32_t target, const std::string& name) {
    return std::make_unique<RecordingState>(*process_->services, kind, target, &log_, name);
  }
  update::UpdateServices& services() { return *process_->services; }
  std::vector<std::string> log_;
};

TEST_F(StateMachineTest, SameKindAndTargetIsDiscardedOtherTargetReplaces) {
  // Kind and target together decide. "b" matches "a" in both and is dropped without being entered;
  // "c" has the same kind but target 0 instead of 1, so it takes over.
  update::ChangeState(services(), Make(StateKind::kPrepare, 1, "a"));
  update::ChangeState(services(), Make(StateKind::kPrepare, 1, "b"));
  update::ChangeState(services(), Make(StateKind::kPrepare, 0, "c"));
  update::ChangeState(services(), nullptr);
  // The machine is already empty here, so this call must add nothing to the log.
  update::ChangeState(services(), nullptr);
  const std::vector<std::string> expected = {
      "a entered first", "b deleted",               // offered, discarded; a continues
      "a exited",        "c entered", "a deleted",  // exit, enter, then delete
      "c exited last",   "c deleted"};
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(update::CurrentState(services()), nullptr);
}

TEST_F(StateMachineTest, ConstructingAStateClearsTheFailedFlag) {
  process_->context.flow.SetStateFailed(true);
  // The state is only constructed and never entered, which shows that the constructor of State
  // itself resets the flag.
  auto state = Make(StateKind::kEnterGame, 1, "a");
  EXPECT_FALSE(process_->context.flow.stateFailed());
}

TEST_F(StateMachineTest, AnswersReachOnlyAStateOfTheRequestingKind) {
  update::ChangeState(services(), Make(StateKind::kRequestRemote, 1, "remote"));
  // The forwarder is taken while "remote" is current and is kept beyond that state's life, as the
  // answer to a slow request would be.
  download::MemoryDoneCallback forward = update::MemoryForwarder(*update::CurrentState(services()));
  // The first argument is the kind that made the request. kPrepare is not the current kind, so
  // this answer is dropped, and only the next one is logged.
  forward(static_cast<int>(StateKind::kPrepare), 0, "x", "late", 4, "");
  forward(static_cast<int>(StateKind::kRequestRemote), 0, "x", "mine", 4, "");
  EXPECT_EQ(log_.back(), "remote got 0 mine");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "remote got 0 late"), 0);
  update::ChangeState(services(), nullptr);
  // The kind still fits, but the state is gone. The forwarder must neither call it nor log
  // anything, so its deletion stays the last entry.
  forward(static_cast<int>(StateKind::kRequestRemote), 0, "x", "after", 5, "");
  EXPECT_EQ(log_.back(), "remote deleted");
}

TEST_F(StateMachineTest, AnswerToAReplacedStateSkipsItsSuccessorOfTheSameKind) {
  update::ChangeState(services(), Make(StateKind::kRequestRemote, 0, "launcher"));
  download::MemoryDoneCallback launcherAnswer =
      update::MemoryForwarder(*update::CurrentState(services()));
  // Target 1 differs from target 0, so this replaces the first state although both have the same
  // kind.
  update::ChangeState(services(), Make(StateKind::kRequestRemote, 1, "game"));
  download::MemoryDoneCallback gameAnswer =
      update::MemoryForwarder(*update::CurrentState(services()));
  const int user = static_cast<int>(StateKind::kRequestRemote);
  // The kind cannot tell the two states apart here. The answer is dropped because the forwarder is
  // bound to the state it was made for.
  launcherAnswer(user, 0, "x", "launcher map", 12, "");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "game got 0 launcher map"), 0);
  gameAnswer(user, 0, "x", "game map", 8, "");
  EXPECT_EQ(log_.back(), "game got 0 game map");
  update::ChangeState(services(), nullptr);  // leaves before the log goes
}

TEST_F(StateMachineTest, GateQueryFormsFromKeyVersionDeviceAndQa) {
  context::LauncherContext& ctx = process_->context;
  ctx.server.gateKey.clear();
  ctx.versions.game.clear();
  ctx.server.qaGate = false;
  // With neither a key nor a game version, the fixed prefix alone forms the key. A known version
  // is appended to it, as the next case shows.
  EXPECT_EQ(update::BuildGateQuery(ctx, "pc1"), "get/urls?key=RUZ10EZ_&udid=pc1");
  ctx.versions.game = "1_0_2";
  EXPECT_EQ(update::BuildGateQuery(ctx, "pc1"), "get/urls?key=RUZ10EZ_1_0_2&udid=pc1");
  // A configured key replaces prefix and version together: the version is still 1_0_2 but no
  // longer appears. Blanks and tabs go from the key, inside it too, and from the device name.
  ctx.server.gateKey = " my key\t";
  ctx.server.qaGate = true;
  EXPECT_EQ(update::BuildGateQuery(ctx, "my pc"), "get/urls?key=mykey&udid=mypc&is_qa=true");
}

TEST_F(StateMachineTest, PatchPathUsesTheInstalledVersionOfTheTarget) {
  context::LauncherContext& ctx = process_->context;
  // The launcher version is written with dots and the game version with underscores. The path uses
  // underscores for both, so 1.0.5 becomes 1_0_5 and 5_0_1 stays as it is.
  ctx.versions.launcher = "1.0.5";
  ctx.versions.game = "5_0_1";
  EXPECT_EQ(update::PatchPath(ctx, update::kLauncherTarget, "x"), "patchs/1_0_5/x");
  EXPECT_EQ(update::PatchPath(ctx, update::kGameTarget, "patch_list.txt"),
            "patchs/5_0_1/patch_list.txt");
}

TEST_F(StateMachineTest, LauncherSwitchesTakeOnlyTheirKinds) {
  context::LauncherContext& ctx = process_->context;
  // The starting values differ from what the answer carries, so a switch that was wrongly taken
  // over would show.
  ctx.gate.patchOption = 2;
  ctx.gate.useWebExtraParam = false;
  ctx.gate.preDownloadCheck = false;
  Json::Value others;
  ASSERT_TRUE(base::ParseJson(
      R"({"PatchOption": "1", "UseWebExtraParam": true, "PreDlcCheck": 1,
          "ForceUpdateLauncher": "", "TransToGame": {"a": [1]}})",
      &others));
  // Without "DlcAddr" the answer is not usable, but the switches are kept.
  EXPECT_FALSE(update::ApplyLauncherSwitches(others, ctx, *process_->engine));
  // "1" is a string and not a number, so the 2 set above stays. PreDlcCheck is refused in the same
  // way, being the number 1 and not a boolean, while the real boolean is accepted.
  EXPECT_EQ(ctx.gate.patchOption, 2);
  EXPECT_TRUE(ctx.gate.useWebExtraParam);
  EXPECT_FALSE(ctx.gate.preDownloadCheck);
  EXPECT_TRUE(env_.Exists("launcher/save/TransToGame"));

  ASSERT_TRUE(base::ParseJson(
      R"({"PatchOption": 0, "DlcAddr": "http://one/", "ForceUpdateLauncher": "",
          "ActivityAddr": "http://act/"})",
      &others));
  // Set beforehand so that the empty ForceUpdateLauncher in the answer is seen to clear it.
  ctx.flow.SetForceLauncherUpdate(true);
  // Events of the first answer are dropped, so the single StateChanged counted below belongs to
  // the second.
  ui_->ClearEvents();
  EXPECT_TRUE(update::ApplyLauncherSwitches(others, ctx, *process_->engine));
  EXPECT_EQ(ctx.gate.patchOption, 0);
  EXPECT_FALSE(ctx.flow.forceLauncherUpdate());
  EXPECT_EQ(ctx.gate.ActivityAddress(), "http://act/");
  // The window hears of the page at once, whenever the answer came.
  EXPECT_EQ(ui_->EventsOf<context::StateChanged>().size(), 1u);
  // A plain string in DlcAddr counts as a list of one host, and it reaches the engine directly.
  EXPECT_EQ(process_->engine->cdnHosts(), std::vector<std::string>{"http://one/"});
}

TEST_F(StateMachineTest, RunStopsARunningPreDownloadAndTellsTheGame) {
  ServeGate();
  // The map names a version but lists no files, so the run has no game content to fetch.
  server_.AddFile("version_map.txt", "{\"version\": {\"md5\": \"1_0_1\", \"size\": 0}}");
  platform::MessageEndpoint gameWindow;
  ASSERT_TRUE(gameWindow.Open(context::kGameWindowName));
  context::LauncherContext& ctx = process_->context;
  auto machine = Make(StateKind::kPreDownload, 1, "pre");
  machine->transferring = true;
  // Put straight into its slot and not through ChangeState, so "pre" never logs an entry, only its
  // exit and deletion.
  ctx.preDownloadMachine = std::move(machine);
  ctx.preDownload.pausedByUser = false;
  // Starts as false, so the true expected below can only come from the run that stopped the
  // transfer.
  ctx.preDownload.wanted = false;

  process_->RunGame();

  EXPECT_EQ(ctx.preDownloadMachine, nullptr);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "pre exited last"), 1);
  EXPECT_TRUE(ctx.preDownload.wanted);
  const std::vector<context::PreDownloadPageChanged> pages =
      ui_->EventsOf<context::PreDownloadPageChanged>();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].page, update::kPreDownloadPageKept);
  EXPECT_EQ(pages[0].code, -1);
  platform::ChannelMessage received;
  ASSERT_TRUE(gameWindow.Receive(&received, 1000));
  EXPECT_EQ(received.message, LM_GAME_PREDLC_STATE);
  EXPECT_EQ(received.wParam, 0);
  EXPECT_EQ(received.lParam, 2);
}

TEST(GateAddressesTest, ReadsGameAndPreDownloadHosts) {
  std::vector<std::string> game;
  std::vector<std::string> pre;
  std::string error;
  // Others is a string that itself holds JSON, so it is parsed a second time to reach PreDlcAddr.
  EXPECT_TRUE(update::ParseGateAddresses(
      R"({"DlcAddr": ["a", "b"], "Others": "{\"PreDlcAddr\": \"p\"}"})", &game, &pre, &error));
  EXPECT_EQ(game, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(pre, std::vector<std::string>{"p"});
  // A broken Others does not fail the whole answer. It does empty the list, so the "p" of the
  // previous call is not left behind.
  EXPECT_TRUE(update::ParseGateAddresses(R"({"DlcAddr": "a", "Others": "{broken"})", &game, &pre));
  EXPECT_TRUE(pre.empty());
  // An empty list of game hosts is an error, unlike missing pre-download hosts.
  EXPECT_FALSE(update::ParseGateAddresses(R"({"DlcAddr": []})", &game, &pre, &error));
  EXPECT_EQ(error, "Get DlcAddr failed");
  EXPECT_FALSE(update::ParseGateAddresses("not json", &game, &pre, &error));
}

}  // namespace
}  // namespace kvx::test
