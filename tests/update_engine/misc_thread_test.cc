// The real worker thread: its heartbeat starts the launcher's check once,
// and its end discards the states.
#include <gtest/gtest.h>

#include <json/value.h>

#include <atomic>
#include <thread>

#include "app/misc_thread.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/thread_registry.h"
#include "download/downloader_instance.h"
#include "update/state_machine.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

TEST(MiscThreadTest, FirstBeatStartsTheLauncherCheckOnceAndTheEndDiscardsTheState) {
  IsolatedEnvironment env;
  TestFileServer server;
  server.AddFile("get/urls", "{}");  // no launcher servers: the check ends at once
  Json::Value settings(Json::objectValue);
  settings["GateURLs"].append(server.BaseUrl("gate"));
  base::CreateFolderTree(env.Join("save"));
  base::WriteJsonFile(env.Join("save/setting.json"), settings);

  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  context.SetUiSink(std::make_shared<RecordingUi>());
  download::HttpDownloader engine;
  download::ConnectToContext(context, engine);
  telemetry::ReportSender reports(engine, [] { return telemetry::ReportEndpoints{}; });
  update::UpdateServices services(context, engine, reports);
  context.ContextStartup();

  app::MiscThread worker(services);
  ASSERT_TRUE(worker.Start());
  std::atomic<int> kind{-1};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kind != static_cast<int>(StateKind::kEnterGame) &&
         std::chrono::steady_clock::now() < deadline) {
    base::PostTask(base::kWorkerThreadId, [&] {
      const update::State* state = update::CurrentState(services);
      kind = state == nullptr ? -2 : static_cast<int>(state->Kind());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kind, static_cast<int>(StateKind::kEnterGame));
  // Hundreds of beats later the gate was still asked only once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.RequestCount("gate"), 1);
  EXPECT_TRUE(context.updateFlowStarted);

  worker.Stop();
  EXPECT_EQ(context.currentState, nullptr);
  EXPECT_FALSE(base::PostTask(base::kWorkerThreadId, [] {}));
}

}  // namespace
}  // namespace kvx::test
