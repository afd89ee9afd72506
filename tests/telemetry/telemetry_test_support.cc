/*
 * Sets up the shared telemetry fixture: its message loop is registered as the worker for the life
 * of the test, and a report sender is pointed at a local collector that has a file for both
 * endpoints.
 */
#include "telemetry/telemetry_test_support.h"

#include "base/thread_registry.h"

namespace kvx::test {

TelemetryHarness::TelemetryHarness()
    : endpoints_{collector_.BaseUrl("track") + "json_track?token=t",
                 collector_.BaseUrl("callback") + "v1/adjust"},
      sender_(*h_.engine, [this] { return endpoints_; }) {
  EXPECT_TRUE(base::RegisterThread(base::kWorkerThreadId, &worker_));
  collector_.AddFile("json_track", "{}");
  collector_.AddFile("v1/adjust", "{}");
}

TelemetryHarness::~TelemetryHarness() { base::UnregisterThread(base::kWorkerThreadId); }

bool TelemetryHarness::SendQueuedReports() {
  while (sender_.QueuedReportCount() > 0) sender_.SendNextQueuedReport();
  return h_.PumpUntil([this] { return sender_.OutgoingReportCount() == 0; });
}

}  // namespace kvx::test
