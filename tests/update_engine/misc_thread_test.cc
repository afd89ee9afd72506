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

TEST(MiscThreadTest, FirstBeatStartsTheLauncherCheckOnceAndTheEndDiscardsTheState) {
  IsolatedEnvironment env;
  TestFileServer server;
  server.AddFile("get/urls", "{}");  // no launcher servers: the check ends at once
  Json::Value settings(Json::objectValue);
  settings["GateURLs"].append(server.BaseUrl("gate"));
  base::CreateFolderTree(env.Join("save"));
  base::WriteJsonFile(env.Join("save/setting.json"), settings);

  auto ui = std::make_shared<RecordingUi>();
  auto clock = std::make_shared<FakeClock>(FakeClock::Mode::kFollowRealTime);
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  context.SetUiSink(ui);
  context.SetClock(clock);
  download::HttpDownloader engine;
  download::ConnectToContext(context, engine);
  telemetry::ReportSender reports(engine, [] { return telemetry::ReportEndpoints{}; });
  update::UpdateServices services(context, engine, reports);
  context.ContextStartup();

  app::MiscThread worker(services);
  ASSERT_TRUE(worker.Start());
  // The check refreshes the window when it prepares and again when it rests
  // in the enter-game state.
  ASSERT_TRUE(ui->WaitForMessages(LM_REFRESH_STATE, 2, std::chrono::seconds(30)));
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

// The beat's pace follows the work: none between beats while the engine has
// something in flight, a short period while a state works, a long sleep at
// rest.
class BeatPaceTest : public UpdateEngineTest {};

TEST_F(BeatPaceTest, PaceFollowsTheWork) {
  PublishGame("1_0_1", SampleBuild(7));
  ServeGate();
  server.SetSlowRate(64 * 1024, true);  // the download lasts a while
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
