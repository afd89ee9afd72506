// The engine's ties to the context (the configuration and message adapter,
// start-up and shut-down hooks), install log statistics, disk errors while
// writing, and request details.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <tuple>

#include "base/file_util.h"
#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "download/downloader_instance.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "patch/md5.h"

namespace kvx::download {
namespace {

using namespace std::chrono_literals;

// Connects real engines to a launcher context, or to a harness, and checks what passes between the
// two sides. Settings, switches and the clock reach the engine through the functions and lists of
// its configuration; speeds and pauses come back as window events, and totals as install log
// entries and report hooks. Tests that transfer files set the hosts first, queue the download and
// then pump the engine until the result is recorded.
TEST(EngineWiringTest, ContextHooksStartAndStopTheEngine) {
  test::IsolatedEnvironment env;
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  HttpDownloader engine;
  // This only ties the two together; the engine starts running with WorkerStartup and stops with
  // WorkerShutdown.
  ConnectToContext(context, engine);
  ASSERT_TRUE(context.hooks.applySpeedLimit);
  context.WorkerStartup();
  EXPECT_TRUE(engine.running());
  EXPECT_TRUE(base::FileExists(base::JoinPath(context.SaveFolder(), "dltrace.log")));
  EXPECT_EQ(engine.gateHosts(), context.server.GateHostList());
  context.WorkerShutdown();
  EXPECT_FALSE(engine.running());
}

TEST(EngineWiringTest, ConfigurationReadsTheContextWhileTheEngineRuns) {
  test::IsolatedEnvironment env;
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  // With a manual clock the time stands still at 424242, so nowMs can be compared exactly.
  context.SetClock(std::make_shared<test::FakeClock>(test::FakeClock::Mode::kManual, 424242));
  context.server.gateUrls = {"https://gate.example/"};
  context.server.dlcUrls = {"https://dlc.example/"};
  context.server.caFile = "extra.pem";
  context.settings.downloadLimit = true;
  context.settings.downloadSpeed = 100;
  context.settings.predlcLimit = false;
  context.gate.useWebExtraParam = true;
  context.installLog.downloadSize = 5;
  context.installLog.downloadTime = 10;

  const DownloaderConfig config = ConfigFromContext(context);
  EXPECT_EQ(config.saveFolder, context.SaveFolder());
  EXPECT_EQ(config.gateHosts, std::vector<std::string>{"https://gate.example/"});
  EXPECT_EQ(config.dlcUrls, std::vector<std::string>{"https://dlc.example/"});
  EXPECT_EQ(config.caFile, "extra.pem");
  EXPECT_EQ(config.retriesPerHost, 3);
  // The cap is the setting times 204, here 20400. Index 0 follows the download settings and index
  // 1 the pre-download ones; a limit that is switched off gives 0.
  EXPECT_EQ(config.speedCap(0), 100 * 204);
  EXPECT_EQ(config.speedCap(1), 0);
  EXPECT_TRUE(config.tickQuery());
  EXPECT_EQ(config.nowMs(), 424242u);
  EXPECT_EQ(config.downloadLog.loggedSize(), 5);

  // Later changes of the settings and switches are seen.
  context.settings.predlcLimit = true;
  context.settings.predlcSpeed = 10240;
  context.gate.useWebExtraParam = false;
  EXPECT_EQ(config.speedCap(1), 10240 * 204);
  EXPECT_FALSE(config.tickQuery());
  // The arguments are speed, size and seconds. Speed and size replace the logged values, while the
  // seconds are added: 10 + 3 = 13.
  config.downloadLog.record(7, 8, 3);
  EXPECT_EQ(context.installLog.downloadSpeed, 7);
  EXPECT_EQ(context.installLog.downloadSize, 8);
  EXPECT_EQ(context.installLog.downloadTime, 13);

  HttpDownloader engine;
  engine.InitDownloader(config);
  // A filled dlcUrls list takes precedence over the hosts given here, which is why the getter
  // returns the configured address.
  engine.SetCdnHosts({"https://cdn.example/"});
  EXPECT_EQ(engine.cdnHosts(), std::vector<std::string>{"https://dlc.example/"});
  context.server.dlcUrls.clear();
  // The host list is handed over with the configuration, so after clearing it the configuration is
  // built again and the engine initialised anew. Now the given CDN hosts count.
  engine.InitDownloader(ConfigFromContext(context));
  engine.SetCdnHosts({"https://cdn.example/"});
  EXPECT_EQ(engine.cdnHosts(), std::vector<std::string>{"https://cdn.example/"});
}

// The figures reach the windows as events, each marked with the run it
// belongs to at the moment it was taken: the pre-download's while its files
// transfer, the update's otherwise.
TEST(EngineWiringTest, FiguresReachTheWindowsAsEventsOfTheirRun) {
  test::IsolatedEnvironment env;
  auto ui = std::make_shared<test::RecordingUi>();
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  context.SetUiSink(ui);
  HttpDownloader engine;
  ConnectToContext(context, engine);
  context.WorkerStartup();
  engine.SetTotalBytes(1000);
  engine.ProcessTransfers();
  // 1000 bytes remain and the only sample is 250 bytes per second, which gives the 4 seconds
  // expected below.
  engine.AddSpeedSample(250);
  engine.TogglePause();
  // The stage changes between the two toggles, so the pause belongs to the update and the resume
  // to the pre-download.
  context.preDownload.stage = context::kStageDownload;
  engine.TogglePause();
  // Back to idle before the events are examined: a run worked out only on reading them would mark
  // both pauses as the update's.
  context.preDownload.stage = context::kStageIdle;

  const std::vector<context::DownloadSpeed> speeds = ui->EventsOf<context::DownloadSpeed>();
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_EQ(speeds[0].run, context::DownloadRun::kUpdate);
  EXPECT_EQ(speeds[0].remainingSeconds, 4);
  EXPECT_EQ(speeds[0].bytesPerSecond, 250);
  const std::vector<context::DownloadPaused> pauses = ui->EventsOf<context::DownloadPaused>();
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0].run, context::DownloadRun::kUpdate);
  EXPECT_TRUE(pauses[0].paused);
  EXPECT_EQ(pauses[1].run, context::DownloadRun::kPreDownload);
  EXPECT_FALSE(pauses[1].paused);
  // One speed and two pause events, and nothing else: no other figure may slip through.
  EXPECT_EQ(ui->Events().size(), 3u);
  context.WorkerShutdown();
}

class StatisticsReportTest : public ::testing::Test {
 protected:
  // A manual clock makes the measured duration exactly the seconds the test advances, however long
  // the transfer really takes.
  StatisticsReportTest() : h_(true) {}

  void SetUp() override {
    DownloadReportHooks hooks;
    // Each hook writes its arguments as one line into calls_, joined by bars, so a single
    // comparison checks the values, which hook ran and in what order.
    hooks.launcher = [this](auto& detail, auto& speed, auto& size, auto& action, auto& step,
                            bool now) {
      calls_.push_back("launcher|" + detail + "|" + speed + "|" + size + "|" + action + "|" + step +
                       (now ? "|now" : "|later"));
    };
    hooks.launcherDetail = [this](auto& step, auto& speed, auto& size, auto& time) {
      calls_.push_back("detail|" + step + "|" + speed + "|" + size + "|" + time);
    };
    hooks.clickEvent = [this](auto& event, auto& v1, auto& v2, auto& v3) {
      calls_.push_back("click|" + event + "|" + v1 + "|" + v2 + "|" + v3);
    };
    h_.engine->SetReportHooks(hooks);
    h_.engine->SetActiveHosts({server_.BaseUrl("a")});
    content_ = test::MakeContent(2 << 20, 5);
    server_.AddFile("f", content_);
  }

  // 2 MiB downloaded, then a speed estimate of 1 MiB/s, then `seconds` pass.
  void DownloadAndWait(int seconds) {
    // Starts the measurement at the clock's present value. The clock stands still during the
    // transfer, so only the Advance at the end counts as time.
    h_.engine->ResetStatistics();
    h_.Download("f", "f", patch::Md5OfBytes(content_.data(), content_.size()), 2 << 20);
    ASSERT_TRUE(h_.PumpUntilResults(1));
    h_.engine->AddSpeedSample(1048576);
    h_.clock->Advance(seconds * 1000);
  }

  // Declared before the harness, so the engine is destroyed while the server still exists.
  test::TestFileServer server_;
  test::EngineHarness h_;
  std::string content_;
  std::vector<std::string> calls_;
};

TEST_F(StatisticsReportTest, FinishedDownloadIsReportedAndLogged) {
  h_.log.downloadTime = 10;
  DownloadAndWait(2);
  h_.engine->ReportSpeed("done");
  h_.engine->ReportDownloadEvent("17", "download_game_finish", true);
  // 2 MiB in 2 seconds print as 1.000 MiB/s, and as 2/1024 = 0.002 GiB. The event report calls two
  // hooks, the detail one and the click one, with the same figures.
  EXPECT_EQ(calls_, (std::vector<std::string>{
                        "launcher||1.000|0.002|done||now",
                        "detail|17|1.000|0.002|2",
                        "click|download_game_finish|1.000|0.002|2",
                    }));
  EXPECT_EQ(h_.log.downloadSpeed, 1048576);
  EXPECT_EQ(h_.log.downloadSize, 2 << 20);
  // 10 seconds were logged before and 2 are added. They count once although two reports were made.
  EXPECT_EQ(h_.log.downloadTime, 12);
}

TEST_F(StatisticsReportTest, SizeBelowTheLoggedOneIsPrintedUnsigned) {
  // The reported size is what was downloaded minus what is already logged: 2 MiB - 3 MiB = -1 MiB.
  h_.log.downloadSize = 3 << 20;
  DownloadAndWait(1);
  h_.engine->ReportSpeed("pause");
  ASSERT_EQ(calls_.size(), 1u);
  // As an unsigned 64-bit number, -1 MiB is 2^64 - 2^20 bytes. That is 2^44 - 1 = 17592186044415
  // MiB, or just under 2^34 = 17179869184 GiB. One second has passed, so the speed in MiB/s equals
  // the size in MiB.
  EXPECT_EQ(calls_[0], "launcher||17592186044415.000|17179869183.999|pause||now");
}

TEST_F(StatisticsReportTest, NothingIsReportedWithoutSpeedUnlessAsked) {
  h_.engine->ReportSpeed("pause");
  h_.engine->ReportDownloadEvent("15", "click_launch_pause_game", true);
  EXPECT_TRUE(calls_.empty());
  // The last argument decides: true holds the report back while there is no speed, false sends it
  // anyway, to both the detail and the click hook.
  h_.engine->ReportDownloadEvent("22", "update_game_finish", false);
  EXPECT_EQ(calls_.size(), 2u);
}

class DiskErrorTest : public ::testing::Test {
 protected:
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with an error the engine can handle.
  void SetUp() override {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
  }
  // Restores the limit even when a failed assertion leaves the test early; it applies to the whole
  // process and would disturb later tests.
  void TearDown() override { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  rlimit saved_{};
  test::TestFileServer server_;
  test::EngineHarness h_;
};

TEST_F(DiskErrorTest, FailedWritesAreTracedAndTheRangeStaysOpen) {
  const std::string content = test::MakeContent(300000, 6);
  server_.AddFile("f", content);
  h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  // Copied from the saved limits so that the hard limit stays as it was. Only the soft limit is
  // lowered, and it can be raised again without privileges.
  rlimit small = saved_;
  small.rlim_cur = 100000;  // files may not grow past 100000 bytes
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  h_.Download("f", "f", patch::Md5OfBytes(content.data(), content.size()), 300000);
  ASSERT_TRUE(h_.PumpUntilResults(1));
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  EXPECT_EQ(h_.results[0].code, -1);
  // The first 100000 bytes, 0 to 99999, fit under the limit. The rest is reported as one open
  // range with an inclusive end.
  EXPECT_EQ(h_.results[0].message, "incomplete:100000-299999");
  EXPECT_NE(h_.Trace().find("recv write failed:f:"), std::string::npos);
  EXPECT_NE(h_.Trace().find(":errno:27\n"), std::string::npos);  // EFBIG
  // Every attempt asked again from the first byte that did not land.
  const auto requests = server_.Requests();
  // One host with three attempts. The first request started from nothing, so the loop checks the
  // range from the second on.
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].range, "bytes=100000-299999");
  }
}

TEST(RequestDetailTest, ExtraParameterCarriesTheTick) {
  test::TestFileServer server;
  test::EngineHarness h;
  server.AddFile("f", "12345");
  // Takes effect without another Init, because the configuration's function reads this value when
  // the engine asks for it.
  h.tickQuery = true;
  h.engine->SetActiveHosts({server.BaseUrl("a")});
  h.Download("f", "f", "", 5);
  ASSERT_TRUE(h.PumpUntilResults(1));
  ASSERT_EQ(server.RequestCount(), 1);
  // rfind with position 0 tests for a prefix; the tick after "t=" differs from run to run and is
  // left open.
  EXPECT_EQ(server.Requests()[0].target.rfind("/a/f?t=", 0), 0u);
}

}  // namespace
}  // namespace kvx::download
