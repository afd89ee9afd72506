// Pause, cancel, shutdown and speed caps while transfers run, and the
// progress events to the windows.
#include <gtest/gtest.h>

#include <ostream>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "download/engine_harness.h"
#include "download/resume_file.h"
#include "download/test_file_server.h"
#include "patch/md5.h"

namespace kvx::download {
namespace {

using namespace std::chrono_literals;

// Serves one 3000000-byte file from a single host, large enough to be caught in the middle when
// its body is paced. Derived fixtures may ask the harness for a clock that moves only when the
// test advances it.
class TransferControlTest : public ::testing::Test {
 protected:
  explicit TransferControlTest(bool manualClock = false) : h_(manualClock) {}

  void SetUp() override {
    content_ = test::MakeContent(kSize, 21);
    md5_ = patch::Md5OfBytes(content_.data(), content_.size());
    server_.AddFile("slow.bin", content_);
    h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  }

  void StartSlowDownload(int64_t bytesPerSecond = 400000) {
    // Set before the download starts, so the first body is paced from its first piece. At the
    // default rate the whole file would take about 7.5 seconds over one connection.
    server_.SetSlowRate(bytesPerSecond, true);
    h_.engine->DownloadFile(
        "slow.bin", h_.Path("slow.bin"), md5_, kSize, h_.Recorder(),
        [this](int, double speed) { h_.engine->AddSpeedSample(speed); }, 7);
  }

  static constexpr int64_t kSize = 3000000;
  // Outlives the harness, because members are destroyed in reverse order.
  test::TestFileServer server_;
  test::EngineHarness h_;
  std::string content_;
  std::string md5_;
};

TEST_F(TransferControlTest, PauseHoldsTransfersAndMessagesUntilResumed) {
  StartSlowDownload();
  // Waits until data is really flowing, so the pause hits a running transfer and not one still
  // connecting.
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.engine->doneBytes() > 100000; }));
  h_.engine->TogglePause();
  EXPECT_TRUE(h_.engine->paused());
  ASSERT_EQ(h_.ui->EventsOf<context::DownloadPaused>().size(), 1u);
  EXPECT_EQ(h_.ui->EventsOf<context::DownloadPaused>()[0].paused, true);

  // A file queued while paused does not start either.
  server_.AddFile("other.bin", "other");
  h_.engine->DownloadFile("other.bin", h_.Path("other.bin"), "", 5, h_.Recorder(), nullptr, 8);
  // Taken after the second file was queued, so an unchanged count later shows that neither file
  // caused a new request.
  const int requests = server_.RequestCount();
  h_.PumpFor(50ms);  // drain what was already on its way
  h_.ui->ClearEvents();
  const int64_t held = h_.engine->doneBytes();
  // At 400000 bytes per second, 600 ms would bring about 240000 more bytes if the transfer were
  // not held.
  h_.PumpFor(600ms);
  EXPECT_EQ(h_.engine->doneBytes(), held);
  EXPECT_TRUE(h_.ui->EventsOf<context::DownloadProgress>().empty());
  EXPECT_TRUE(h_.ui->EventsOf<context::DownloadSpeed>().empty());
  EXPECT_EQ(server_.RequestCount(), requests);
  EXPECT_TRUE(h_.results.empty());

  // Turns pacing off before resuming, so the rest of the body arrives without delay.
  server_.SetSlowRate(0, false);
  h_.engine->TogglePause();
  // The event of the first toggle was cleared above, so the one left belongs to the resume.
  ASSERT_EQ(h_.ui->EventsOf<context::DownloadPaused>().size(), 1u);
  EXPECT_EQ(h_.ui->EventsOf<context::DownloadPaused>()[0].paused, false);
  ASSERT_TRUE(h_.PumpUntilResults(2));
  for (const auto& result : h_.results) EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(h_.env.Read("slow.bin"), content_);
}

TEST_F(TransferControlTest, CancelWhilePausedLeavesTheEngineReady) {
  StartSlowDownload();
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.engine->doneBytes() > 0; }));
  h_.engine->TogglePause();
  h_.engine->CancelAll(0);
  // Cancelling has to lift the pause by itself; the test never toggles it back, and the next
  // download would otherwise not start.
  EXPECT_FALSE(h_.engine->paused());
  server_.SetSlowRate(0, false);
  server_.AddFile("next.bin", content_);
  h_.Download("next.bin", "next.bin", md5_, kSize);
  ASSERT_TRUE(h_.PumpUntilResults(1));
  // The first result is that of the new file, so the cancelled transfer must not have reported one
  // of its own.
  EXPECT_EQ(h_.results[0].code, 0) << h_.results[0].message;
  EXPECT_EQ(h_.env.Read("next.bin"), content_);
}

TEST_F(TransferControlTest, PauseReportsOnlyWhileMoving) {
  std::vector<std::string> calls;
  DownloadReportHooks hooks;
  hooks.launcher = [&](auto&, auto&, auto&, const std::string& action, auto&, bool now) {
    calls.push_back("launcher:" + action + (now ? ":now" : ""));
  };
  hooks.launcherDetail = [&](const std::string& step, auto&, auto&, auto&) {
    calls.push_back("detail:" + step);
  };
  hooks.clickEvent = [&](const std::string& event, auto&, auto&, auto&) {
    calls.push_back("click:" + event);
  };
  h_.engine->SetReportHooks(hooks);
  h_.engine->TogglePause();  // no speed yet: nothing about the pause is reported
  h_.engine->TogglePause();
  // Both entries come from the second toggle, the resume. The pause before it left no trace in the
  // list.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"detail:16", "click:click_launch_continue_download_game"}));
}

TEST_F(TransferControlTest, CancelKeepsTheResumeFileAndTheNextDownloadContinues) {
  // The file takes about two seconds at this rate, so roughly half of it is still missing when the
  // first save is made.
  StartSlowDownload(1500000);
  // The first save comes a second after the range was created.
  ASSERT_TRUE(h_.PumpUntil([&] {
    // Resume files are written in the background, so pending writes have to be finished before the
    // file is read. The ranges are looked at only after the verdict says they are usable.
    h_.engine->FlushResumeWrites();
    std::vector<SegmentRecord> ranges;
    return ParseResumeFile(h_.env.Read("slow.bin.cfg"), md5_, kSize, &ranges) ==
               ResumeVerdict::kResume &&
           ranges[0].begin > 0;
  }));
  h_.engine->CancelAll(0);
  // Brings a save made by the cancel itself to disk, so the file read below is the final one.
  h_.engine->FlushResumeWrites();
  EXPECT_EQ(h_.engine->activeTaskCount() + h_.engine->pendingTaskCount(), 0u);
  EXPECT_EQ(h_.engine->doneBytes(), 0);
  std::vector<SegmentRecord> ranges;
  ASSERT_EQ(ParseResumeFile(h_.env.Read("slow.bin.cfg"), md5_, kSize, &ranges),
            ResumeVerdict::kResume);
  // What the resume file says is still to be fetched. If 1000000 bytes were saved, 2000000 are
  // missing: the next download must start its count at 1000000 and the server must send exactly
  // 2000000.
  const int64_t missing = ranges[0].Remaining();
  ASSERT_LT(missing, kSize);
  h_.PumpFor(100ms);
  EXPECT_TRUE(h_.results.empty());

  // Clears the bytes of the cancelled transfer, so the count below belongs to the second download
  // alone.
  server_.ResetCounters();
  server_.SetSlowRate(0, false);
  h_.Download("slow.bin", "slow.bin", md5_, kSize);
  // Checked before anything is pumped: the saved bytes have to count as done from the Download
  // call on.
  EXPECT_EQ(h_.engine->doneBytes(), kSize - missing);
  ASSERT_TRUE(h_.PumpUntilResults(1));
  EXPECT_EQ(h_.results[0].code, 0) << h_.results[0].message;
  EXPECT_EQ(server_.BytesSent(), missing);
  EXPECT_EQ(h_.env.Read("slow.bin"), content_);
}

TEST_F(TransferControlTest, StoppedEngineMakesNoCallbacks) {
  StartSlowDownload();
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.engine->doneBytes() > 0; }));
  h_.engine->StopRunning();
  h_.PumpFor(300ms);
  // With no host a running engine reports a failure from within the Download call. Once stopped,
  // it has to stay silent even there.
  h_.engine->SetActiveHosts({});
  h_.Download("x", "x", "", 10);
  h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  h_.Download("y", "y", "", 0);
  bool called = false;
  // The call still returns true after the stop; only the callback is withheld.
  EXPECT_TRUE(h_.engine->DownloadMemory(
      "slow.bin", "", [&](auto...) { called = true; }, 1));
  EXPECT_TRUE(h_.engine->ProbeFile(
      "slow.bin", "", [&](auto...) { called = true; }, 1));
  EXPECT_FALSE(called);
  EXPECT_TRUE(h_.results.empty());
}

TEST_F(TransferControlTest, SpeedCapReachesRunningTransfers) {
  // The total is shared out, so 100 KB/s over five transfers leaves 20 KB/s for each.
  h_.speedCap[0] = PerTransferCap(true, 100);  // KB/s for all five transfers
  h_.engine->ApplySpeedLimit(0);
  // The server sends 2 MB/s; the cap lets about 20 KB/s through.
  StartSlowDownload(2000000);
  h_.PumpFor(1000ms);
  // One transfer should have about 20 KB by now, against about 2 MB without a cap. The wide margin
  // keeps the check independent of timing and buffering.
  EXPECT_LT(h_.engine->doneBytes(), 500000);
  // A cap of the other mode changes nothing here.
  h_.speedCap[1] = PerTransferCap(false, 100);
  h_.engine->ApplySpeedLimit(1);
  h_.PumpFor(300ms);
  EXPECT_LT(h_.engine->doneBytes(), 500000);
  h_.speedCap[0] = PerTransferCap(false, 100);
  h_.engine->ApplySpeedLimit(0);
  // At 20 KB/s the file would need well over two minutes, so finishing within 20 seconds shows
  // that the cap was lifted from the running transfer.
  ASSERT_TRUE(h_.PumpUntilResults(1, 20s));
  EXPECT_EQ(h_.results[0].code, 0);
}

// A run's total as the download state sets it, and where the run stands
// when a 100 MiB file starts.
struct FloodCase {
  const char* name;
  bool runAlreadyDone;  // a fallback download after the run's total was reached
};
// Found by gtest through the parameter's namespace, so failures show the case's name instead of
// its raw bytes.
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class ProgressFloodTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  test::TestFileServer server_;
  test::EngineHarness h_;
};

TEST_P(ProgressFloodTest, MessagesAreCoalescedAndTheLastIsFinal) {
  constexpr int64_t kBig = 100 << 20;
  const std::string big = test::MakeContent(kBig, 77);
  server_.AddFile("big.bin", big);
  h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  auto speedSamples = [this](int, double speed) { h_.engine->AddSpeedSample(speed); };
  // Reaches the run's total with a 1 MiB file first, so the big file then takes the done bytes
  // past the total that was set.
  if (GetParam().runAlreadyDone) {
    const std::string small = test::MakeContent(1 << 20, 78);
    server_.AddFile("small.bin", small);
    h_.engine->SetTotalBytes(1 << 20);
    h_.Download("small.bin", "small.bin", patch::Md5OfBytes(small.data(), small.size()), 1 << 20);
    ASSERT_TRUE(h_.PumpUntilResults(1));
  } else {
    h_.engine->SetTotalBytes(kBig);
  }
  // Drops the messages of the small file, so only those of the big one are counted against the
  // bound.
  h_.ui->ClearEvents();
  const auto started = std::chrono::steady_clock::now();
  h_.engine->DownloadFile("big.bin", h_.Path("big.bin"), patch::Md5OfBytes(big.data(), big.size()),
                          kBig, h_.Recorder(), speedSamples, 7);
  // In the second case a result is already there, so waiting for a number of results would not do;
  // the last one has to be for the big file.
  ASSERT_TRUE(
      h_.PumpUntil([&] { return !h_.results.empty() && h_.results.back().urlPath == "big.bin"; }));
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  EXPECT_EQ(h_.results.back().code, 0);
  // One at once, at most one per 50 ms after it, and the final one.
  const size_t bound = static_cast<size_t>(elapsedMs / 50 + 3);
  const auto progress = h_.ui->EventsOf<context::DownloadProgress>();
  ASSERT_FALSE(progress.empty());
  // A transfer of 1000 ms may post at most 1000 / 50 + 3 = 23 messages.
  EXPECT_LE(progress.size(), bound) << "in " << elapsedMs << " ms";
  EXPECT_LE(h_.ui->EventsOf<context::DownloadSpeed>().size(), bound) << "in " << elapsedMs << " ms";
  // Compared with the engine's own figures because the total of the second case is not simply the
  // size of the big file.
  EXPECT_EQ(progress.back().totalBytes, h_.engine->totalBytes());
  EXPECT_EQ(progress.back().doneBytes, h_.engine->doneBytes());
  if (!GetParam().runAlreadyDone) {
    EXPECT_EQ(progress.back().totalBytes, kBig);
    EXPECT_EQ(progress.back().doneBytes, kBig);
  }
}

// The names become part of the test names, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressFloodTest,
                         ::testing::Values(FloodCase{"OneRun", false},
                                           FloodCase{"AfterTheRunsTotal", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Runs on the manual clock, so the one-second limits can be checked exactly, without waiting.
class ProgressMessageTest : public TransferControlTest {
 protected:
  ProgressMessageTest() : TransferControlTest(true) {}
};

TEST_F(ProgressMessageTest, ProgressIsPostedOncePerSecondAndAtTheEnd) {
  h_.engine->SetTotalBytes(kSize);
  h_.Download("slow.bin", "slow.bin", md5_, kSize);
  ASSERT_TRUE(h_.PumpUntilResults(1));
  // The clock stood still: the first write and the completing one only.
  auto messages = h_.ui->EventsOf<context::DownloadProgress>();
  // However many writes the transfer takes, those between the first and the last fall into the
  // same second and post nothing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].totalBytes, kSize);
  EXPECT_EQ(messages[1].totalBytes, kSize);
  EXPECT_EQ(messages[1].doneBytes, kSize);
}

TEST_F(ProgressMessageTest, SpeedEstimatesArePostedOncePerSecond) {
  h_.engine->SetTotalBytes(10000);
  // The engine goes by the time taken here, so it has to run again after each advance of the clock
  // for the new time to count.
  h_.engine->ProcessTransfers();  // takes the time
  h_.engine->AddSpeedSample(1000.9);
  h_.engine->AddSpeedSample(2000.2);  // within the second: kept, not posted
  auto messages = h_.ui->EventsOf<context::DownloadSpeed>();
  ASSERT_EQ(messages.size(), 1u);
  // The fraction is dropped, not rounded: 1000.9 is posted as 1000.
  EXPECT_EQ(messages[0].bytesPerSecond, 1000);
  EXPECT_EQ(messages[0].remainingSeconds, 10);  // 10000 bytes at 1000 bytes/s
  h_.clock->Advance(1000);
  h_.engine->ProcessTransfers();
  h_.engine->AddSpeedSample(3000);
  messages = h_.ui->EventsOf<context::DownloadSpeed>();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].bytesPerSecond, 2000);  // mean of 1000, 2000 and 3000
  // The highest speed follows the posted mean, not the single sample of 3000.
  EXPECT_EQ(h_.engine->statistics().highestSpeed(), 2000);
  h_.engine->TogglePause();
  // Five seconds are more than enough for another post, so only the pause can be what holds it
  // back.
  h_.clock->Advance(5000);
  h_.engine->ProcessTransfers();
  h_.engine->AddSpeedSample(3000);
  EXPECT_EQ(h_.ui->EventsOf<context::DownloadSpeed>().size(), 2u);
}

}  // namespace
}  // namespace kvx::download
