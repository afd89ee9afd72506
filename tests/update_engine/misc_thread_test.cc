// The real worker thread: its heartbeat starts the launcher's check once,
// and its end discards the states.
#include "app/misc_thread.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "download/downloader_instance.h"
#include "update/state_machine.h"
#include "update/update_flow.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

// The current state's kind, asked on the worker thread (kBase: none).
StateKind CurrentKindOnWorker(update::UpdateServices& services) {
  std::promise<StateKind> kind;
  std::future<StateKind> answer = kind.get_future();
  base::PostTask(base::kWorkerThreadId, [&] {
    const update::State* state = update::CurrentState(services);
    kind.set_value(state == nullptr ? StateKind::kBase : state->Kind());
  });
  return answer.get();
}

// A launcher folder whose gate names no servers, and the services of one
// launcher process over it.
struct WorkerSetup {
  WorkerSetup() {
    server.AddFile("get/urls", "{}");  // no launcher servers: the check ends at once
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(server.BaseUrl("gate"));
    base::CreateFolderTree(env.Join("save"));
    base::WriteJsonFile(env.Join("save/setting.json"), settings);
    context.SetBaseFolder(env.path());
    context.SetUiSink(ui);
    context.SetClock(clock);
    download::ConnectToContext(context, engine);
    context.ContextStartup();
  }

  IsolatedEnvironment env;
  TestFileServer server;
  std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(FakeClock::Mode::kFollowRealTime);
  context::LauncherContext context;
  download::HttpDownloader engine;
  telemetry::ReportSender reports{engine, [] { return telemetry::ReportEndpoints{}; }};
  update::UpdateServices services{context, engine, reports};
};

// The target of the current state, asked on the worker thread (-1: none).
int32_t CurrentTargetOnWorker(update::UpdateServices& services) {
  std::promise<int32_t> target;
  std::future<int32_t> answer = target.get_future();
  base::PostTask(base::kWorkerThreadId, [&] {
    const update::State* state = update::CurrentState(services);
    target.set_value(state == nullptr ? -1 : state->target);
  });
  return answer.get();
}

TEST(MiscThreadTest, FirstBeatStartsTheLauncherCheckOnceAndTheEndDiscardsTheState) {
  WorkerSetup setup;
  TestFileServer& server = setup.server;
  RecordingUi* ui = setup.ui.get();
  FakeClock* clock = setup.clock.get();
  context::LauncherContext& context = setup.context;
  update::UpdateServices& services = setup.services;

  app::MiscThread worker(services);
  ASSERT_TRUE(worker.Start());
  // The check refreshes the window when it prepares and again when it rests
  // in the enter-game state.
  ASSERT_TRUE(ui->WaitForEvents<context::StateChanged>(2, std::chrono::seconds(30)));
  ASSERT_EQ(CurrentKindOnWorker(services), StateKind::kEnterGame);
  // The resting state reads the clock on every beat: many beats later the
  // gate was still asked only once.
  ASSERT_TRUE(clock->WaitForReadings(clock->readings() + 12, std::chrono::seconds(30)));
  EXPECT_EQ(server.RequestCount("gate"), 1);
  EXPECT_TRUE(context.flow.flowStarted());
  // Resting, the worker sleeps between beats instead of beating 500 times a
  // second: over two seconds the clock is read a few dozen times at most.
  const uint64_t before = clock->readings();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const uint64_t idleReadings = clock->readings() - before;
  EXPECT_GT(idleReadings, 0u);
  EXPECT_LE(idleReadings, 48u);

  worker.Stop();
  EXPECT_EQ(context.currentState, nullptr);
  EXPECT_FALSE(base::PostTask(base::kWorkerThreadId, [] {}));
}

// The desktop holds the beat until its window has painted: nothing of the
// check happens before the release, all of it after.
TEST(MiscThreadTest, HeldBeatStartsTheCheckOnlyWhenReleased) {
  WorkerSetup setup;
  app::MiscThread worker(setup.services, nullptr, app::MiscThread::FirstBeat::kWhenReleased);
  ASSERT_TRUE(worker.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(setup.server.RequestCount("gate"), 0);
  EXPECT_FALSE(setup.context.flow.flowStarted());
  EXPECT_EQ(CurrentKindOnWorker(setup.services), StateKind::kBase);

  worker.ReleaseFirstBeat();
  worker.ReleaseFirstBeat();  // a second release starts no second beat
  ASSERT_TRUE(setup.ui->WaitForEvents<context::StateChanged>(2, std::chrono::seconds(30)));
  ASSERT_EQ(CurrentKindOnWorker(setup.services), StateKind::kEnterGame);
  ASSERT_TRUE(setup.clock->WaitForReadings(setup.clock->readings() + 12, std::chrono::seconds(30)));
  EXPECT_EQ(setup.server.RequestCount("gate"), 1);
  worker.Stop();
}

// A run the window starts while the beat is held (it continues an
// interrupted install by itself) gives way to the launcher's own check,
// which always comes first; the window asks for the run again afterwards.
TEST(MiscThreadTest, RunPostedBeforeTheFirstBeatGivesWayToTheSelfCheck) {
  WorkerSetup setup;
  // The gate answers late, so the check stays in its first state.
  setup.server.SetResponseDelay("get/urls", std::chrono::seconds(20));
  app::MiscThread worker(setup.services, nullptr, app::MiscThread::FirstBeat::kWhenReleased);
  ASSERT_TRUE(worker.Start());
  update::StartRun(setup.services, true);
  worker.ReleaseFirstBeat();
  ASSERT_TRUE(setup.clock->WaitForReadings(setup.clock->readings() + 12, std::chrono::seconds(30)));
  EXPECT_TRUE(setup.context.flow.flowStarted());
  EXPECT_EQ(CurrentKindOnWorker(setup.services), StateKind::kPrepare);
  EXPECT_EQ(CurrentTargetOnWorker(setup.services), update::kLauncherTarget);
  EXPECT_FALSE(setup.context.flow.launchAfter());
  worker.Stop();
}

// The beat's pace follows the work: none between beats while the engine has
// something in flight, a short period while a state works, a long sleep at
// rest.
class BeatPaceTest : public UpdateEngineTest {};

TEST_F(BeatPaceTest, PaceFollowsTheWork) {
  PublishGame("1_0_1", SampleBuild(7));
  ServeGate();
  server_.SetSlowRate(64 * 1024, true);  // the download lasts a while
  LauncherProcess& launcher = StartProcess();
  ASSERT_EQ(launcher.RunLauncherCheck(), StateKind::kEnterGame);
  EXPECT_EQ(app::WorkerBeatDelay(*launcher.services), app::kIdleBeatPeriod);

  update::StartRun(*launcher.services, false);
  ASSERT_TRUE(launcher.TickUntil([&] { return launcher.engine->activeTaskCount() > 0; }));
  EXPECT_EQ(app::WorkerBeatDelay(*launcher.services), std::chrono::milliseconds(0));
  launcher.Shutdown();
}

}  // namespace
}  // namespace kvx::test
