// The engine's ties to the context (start-up and shut-down hooks, install
// log statistics), disk errors while writing, and request details.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "base/file_util.h"
#include "download/downloader_instance.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "patch/md5.h"

namespace kvx::download {
namespace {

using namespace std::chrono_literals;

TEST(EngineWiringTest, ContextHooksStartAndStopTheEngine) {
  test::IsolatedEnvironment env;
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  HttpDownloader engine(context);
  ConnectToContext(context, engine);
  ASSERT_TRUE(context.hooks.applySpeedLimit);
  context.WorkerStartup();
  EXPECT_TRUE(engine.running());
  EXPECT_TRUE(base::FileExists(base::JoinPath(context.SaveFolder(), "dltrace.log")));
  context.WorkerShutdown();
  EXPECT_FALSE(engine.running());
}

class StatisticsReportTest : public ::testing::Test {
 protected:
  StatisticsReportTest() : h(true) {}

  void SetUp() override {
    DownloadReportHooks hooks;
    hooks.launcher = [this](auto& detail, auto& speed, auto& size, auto& action, auto& step,
                            bool now) {
      calls.push_back("launcher|" + detail + "|" + speed + "|" + size + "|" + action + "|" +
                      step + (now ? "|now" : "|later"));
    };
    hooks.launcherDetail = [this](auto& step, auto& speed, auto& size, auto& time) {
      calls.push_back("detail|" + step + "|" + speed + "|" + size + "|" + time);
    };
    hooks.clickEvent = [this](auto& event, auto& v1, auto& v2, auto& v3) {
      calls.push_back("click|" + event + "|" + v1 + "|" + v2 + "|" + v3);
    };
    h.engine->SetReportHooks(hooks);
    h.engine->SetActiveHosts({server.BaseUrl("a")});
    content = test::MakeContent(2 << 20, 5);
    server.AddFile("f", content);
  }

  // 2 MiB downloaded, then a speed estimate of 1 MiB/s, then `seconds` pass.
  void DownloadAndWait(int seconds) {
    h.engine->ResetStatistics();
    h.Download("f", "f", patch::Md5OfBytes(content.data(), content.size()), 2 << 20);
    ASSERT_TRUE(h.PumpUntilResults(1));
    h.engine->AddSpeedSample(1048576);
    h.clock->Advance(seconds * 1000);
  }

  test::TestFileServer server;
  test::EngineHarness h;
  std::string content;
  std::vector<std::string> calls;
};

TEST_F(StatisticsReportTest, FinishedDownloadIsReportedAndLogged) {
  h.context.installLog.downloadTime = 10;
  DownloadAndWait(2);
  h.engine->ReportSpeed("done");
  h.engine->ReportDownloadEvent("17", "download_game_finish", true);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "launcher||1.000|0.002|done||now",
                       "detail|17|1.000|0.002|2",
                       "click|download_game_finish|1.000|0.002|2",
                   }));
  EXPECT_EQ(h.context.installLog.downloadSpeed, 1048576);
  EXPECT_EQ(h.context.installLog.downloadSize, 2 << 20);
  EXPECT_EQ(h.context.installLog.downloadTime, 12);
}

TEST_F(StatisticsReportTest, SizeBelowTheLoggedOneIsPrintedUnsigned) {
  h.context.installLog.downloadSize = 3 << 20;
  DownloadAndWait(1);
  h.engine->ReportSpeed("pause");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "launcher||17592186044415.000|17179869183.999|pause||now");
}

TEST_F(StatisticsReportTest, NothingIsReportedWithoutSpeedUnlessAsked) {
  h.engine->ReportSpeed("pause");
  h.engine->ReportDownloadEvent("15", "click_launch_pause_game", true);
  EXPECT_TRUE(calls.empty());
  h.engine->ReportDownloadEvent("22", "update_game_finish", false);
  EXPECT_EQ(calls.size(), 2u);
}

class DiskErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved);
  }
  void TearDown() override { ::setrlimit(RLIMIT_FSIZE, &saved); }

  rlimit saved{};
  test::TestFileServer server;
  test::EngineHarness h;
};

TEST_F(DiskErrorTest, FailedWritesAreTracedAndTheRangeStaysOpen) {
  const std::string content = test::MakeContent(300000, 6);
  server.AddFile("f", content);
  h.engine->SetActiveHosts({server.BaseUrl("a")});
  rlimit small = saved;
  small.rlim_cur = 100000;  // files may not grow past 100000 bytes
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  h.Download("f", "f", patch::Md5OfBytes(content.data(), content.size()), 300000);
  ASSERT_TRUE(h.PumpUntilResults(1));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(h.results[0].code, -1);
  EXPECT_EQ(h.results[0].message, "incomplete:100000-299999");
  EXPECT_NE(h.Trace().find("recv write failed:f:"), std::string::npos);
  EXPECT_NE(h.Trace().find(":errno:27\n"), std::string::npos);  // EFBIG
  // Every attempt asked again from the first byte that did not land.
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].range, "bytes=100000-299999");
  }
}

TEST(RequestDetailTest, ExtraParameterCarriesTheTick) {
  test::TestFileServer server;
  test::EngineHarness h;
  server.AddFile("f", "12345");
  h.context.gate.useWebExtraParam = true;
  h.engine->SetActiveHosts({server.BaseUrl("a")});
  h.Download("f", "f", "", 5);
  ASSERT_TRUE(h.PumpUntilResults(1));
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests()[0].target.rfind("/a/f?t=", 0), 0u);
}

}  // namespace
}  // namespace kvx::download
