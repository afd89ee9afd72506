// The builders the launcher calls: they only post, and the worker builds;
// where each report kind goes (queued or at once, tracking or attribution
// endpoint); the off switch; reports of a telemetry object that is gone.
#include "telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop.h"
#include "base/thread_registry.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "telemetry/collected_reports.h"
#include "telemetry/telemetry_test_support.h"

namespace kvx::telemetry {
namespace {

using namespace std::chrono_literals;

// The test's thread plays the worker: reports raised on the telemetry object wait in the loop
// until RunWorker. The value source counts its reads and notes the reading threads, which shows
// when and where a report is built.
class TelemetryTest : public test::TelemetryHarness {
 protected:
  ReportValueSource Values() {
    ReportValueSource source;
    // Asking for the switch is not counted as a read, so a test can expect zero reads even though
    // the switch was consulted. The flag is looked up at the call, which lets a test flip it after
    // the telemetry object exists.
    source.enabled = [this] { return enabled_; };
    source.common = [this] {
      NoteRead();
      CommonValues common;
      common.gid = "gid-1";
      common.language = "en";
      return common;
    };
    source.run = [this] {
      NoteRead();
      RunValues run;
      run.gameVersion = "1_0_1";
      return run;
    };
    return source;
  }

  // Locked because a builder that wrongly ran on the calling thread would get here from a thread
  // other than the test's.
  void NoteRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++valueReads_;
    readers_.insert(std::this_thread::get_id());
  }

  int ValueReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueReads_;
  }

  bool enabled_ = true;
  std::mutex mutex_;
  int valueReads_ = 0;
  std::set<std::thread::id> readers_;
  // Declared last, so it is built after the flag, counters and mutex its value source uses, and
  // destroyed before them.
  Telemetry telemetry_{sender_, Values()};
};

// One way of raising a report and where it must end up. The field `what` is compared with the log
// type of a posted report, or with the event_name of a GET.
struct KindCase {
  const char* name;
  std::function<void(Telemetry&)> raise;
  bool queued;
  const char* host;  // "track" or "callback"
  const char* method;
  const char* what;  // log type, or the click event's name
};

TEST_F(TelemetryTest, EachKindGoesToItsEndpointQueuedOrAtOnce) {
  const std::vector<KindCase> cases = {
      {"ui click", [](Telemetry& t) { t.ReportUiClick("click_button", "Install"); }, true, "track",
       "POST", "qvrolepcstarteruiclick"},
      {"launcher detail", [](Telemetry& t) { t.ReportLauncherDetail("14", "", "", ""); }, false,
       "track", "POST", "qvrolepclauncherdetail"},
      {"click event",
       [](Telemetry& t) { t.ReportClickEvent("click_launch_play_game", "", "", ""); }, false,
       "callback", "GET", "click_launch_play_game"},
      {"launcher, queued", [](Telemetry& t) { t.ReportLauncher("", "", "", "", "play", false); },
       true, "track", "POST", "qvrolepclauncher"},
      {"launcher, now",
       [](Telemetry& t) { t.ReportLauncher("x", "1", "2", "exception", "", true); }, false, "track",
       "POST", "qvrolepclauncher"},
      {"settings", [](Telemetry& t) { t.ReportSettings("", "1", 0, 0); }, true, "track", "POST",
       "qvrolepcstartersetting"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The collector is shared by all cases. Clearing it makes the later count of one report refer
    // to the current case.
    collector_.ResetCounters();
    c.raise(telemetry_);
    EXPECT_EQ(sender_.QueuedReportCount() + sender_.OutgoingReportCount(), 0u)
        << "built before the worker ran";
    RunWorker();
    // After the worker ran, the report is in exactly one place: waiting in the queue, or already
    // handed to the engine. ReportLauncher appears in both forms, chosen by its last argument.
    EXPECT_EQ(sender_.QueuedReportCount(), c.queued ? 1u : 0u);
    EXPECT_EQ(sender_.OutgoingReportCount(), c.queued ? 0u : 1u);
    ASSERT_TRUE(SendQueuedReports());
    const std::vector<test::CollectedReport> reports = Collected();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].host, c.host);
    EXPECT_EQ(reports[0].method, c.method);
    // A click event has no posted body, so its fields are read from the query; app_version is the
    // game version from the fake run values.
    if (reports[0].method == "GET") {
      EXPECT_EQ(reports[0].query.at("event_name"), c.what);
      EXPECT_EQ(reports[0].query.at("app_version"), "1_0_1");
    } else {
      EXPECT_EQ(reports[0].logType(), c.what);
    }
  }
}

TEST_F(TelemetryTest, BuildersCalledOnAnotherThreadAreBuiltOnTheWorker) {
  std::thread ui([this] {
    telemetry_.ReportUiClick("community", "youtube");
    telemetry_.ReportLauncherDetail("13", "0", "0", "0");
    telemetry_.ReportSettings("1", "", 100, 0);
  });
  ui.join();
  // The calling thread has finished, yet no value was read: the three calls left nothing but three
  // tasks on the worker's loop.
  EXPECT_EQ(ValueReads(), 0);
  EXPECT_EQ(worker_.PendingTaskCount(), 3u);
  RunWorker();
  // A set with the test's own thread as its one member proves that no value was read on the thread
  // that raised the reports.
  EXPECT_EQ(readers_, std::set<std::thread::id>{std::this_thread::get_id()});
  // The click and the settings report are queued; the launcher detail between them was sent at
  // once and is not counted here.
  EXPECT_EQ(sender_.QueuedReportCount(), 2u);
  ASSERT_TRUE(SendQueuedReports());
  const auto reports = Collected();
  ASSERT_EQ(reports.size(), 3u);
  // The report sent at once leaves first; the queued ones keep their order.
  EXPECT_EQ(reports[0].logType(), "qvrolepclauncherdetail");
  EXPECT_EQ(reports[1].logType(), "qvrolepcstarteruiclick");
  EXPECT_EQ(reports[1].Field("action"), "youtube");
  EXPECT_EQ(reports[2].logType(), "qvrolepcstartersetting");
  EXPECT_EQ(reports[2].Field("install_speed_limit"), "100");
}

TEST_F(TelemetryTest, SwitchedOffNothingIsPostedBuiltQueuedOrSent) {
  enabled_ = false;
  EXPECT_FALSE(telemetry_.enabled());
  telemetry_.ReportUiClick("click_button", "install");
  telemetry_.ReportLauncherDetail("17", "1.0", "2.0", "3");
  telemetry_.ReportClickEvent("download_game_finish", "1.0", "2.0", "3");
  telemetry_.ReportLauncher("", "", "", "", "install", false);
  telemetry_.ReportLauncher("", "1", "2", "done", "", true);
  telemetry_.ReportSettings("1", "2", 10, 20);
  // The switch is checked before posting, so no task is left for the worker.
  EXPECT_EQ(worker_.PendingTaskCount(), 0u);
  RunWorker();
  EXPECT_EQ(ValueReads(), 0);
  EXPECT_EQ(sender_.QueuedReportCount(), 0u);
  EXPECT_EQ(sender_.OutgoingReportCount(), 0u);
  // Asking for a send by hand and then waiting 100 ms would bring out a report that had slipped
  // into the queue unnoticed.
  sender_.SendNextQueuedReport();
  h_.PumpFor(100ms);
  EXPECT_EQ(collector_.RequestCount(), 0);
}

// The tasks outlive the object that posted them. When they run after its destruction they must
// neither read values nor touch the sender, and that holds for a queued and an immediate report
// alike.
TEST_F(TelemetryTest, ReportsOfATelemetryGoneBeforeTheWorkerRanAreDropped) {
  {
    Telemetry gone(sender_, Values());
    gone.ReportUiClick("click_button", "play");
    gone.ReportLauncher("", "", "", "", "", true);
  }
  RunWorker();
  EXPECT_EQ(ValueReads(), 0);
  EXPECT_EQ(sender_.QueuedReportCount() + sender_.OutgoingReportCount(), 0u);
}

TEST_F(TelemetryTest, WithoutAWorkerReportsAreDropped) {
  base::UnregisterThread(base::kWorkerThreadId);
  telemetry_.ReportUiClick("click_button", "play");
  EXPECT_EQ(worker_.PendingTaskCount(), 0u);
  // Registering the loop again and running it shows that the report was dropped rather than kept
  // for a later worker. It also restores the registration that the harness's destructor removes.
  ASSERT_TRUE(base::RegisterThread(base::kWorkerThreadId, &worker_));
  RunWorker();
  EXPECT_EQ(sender_.QueuedReportCount(), 0u);
}

}  // namespace
}  // namespace kvx::telemetry
