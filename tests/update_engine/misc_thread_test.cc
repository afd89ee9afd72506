// The real worker thread: its heartbeat starts the launcher's check once,
// and its end discards the states.
#include <gtest/gtest.h>

#include <json/value.h>

#include <chrono>
#include <future>

#include "app/misc_thread.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "download/downloader_instance.h"
#include "update/state_machine.h"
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
  // The resting state reads the clock on every beat: hundreds of beats later
  // the gate was still asked only once.
  ASSERT_TRUE(clock->WaitForReadings(clock->readings() + 300, std::chrono::seconds(30)));
  EXPECT_EQ(server.RequestCount("gate"), 1);
  EXPECT_TRUE(context.flow.flowStarted());

  worker.Stop();
  EXPECT_EQ(context.currentState, nullptr);
  EXPECT_FALSE(base::PostTask(base::kWorkerThreadId, [] {}));
}

}  // namespace
}  // namespace kvx::test
