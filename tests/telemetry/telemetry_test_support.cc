#include "telemetry/telemetry_test_support.h"

#include "base/thread_registry.h"

namespace kvx::test {

TelemetryHarness::TelemetryHarness()
    : endpoints{collector.BaseUrl("track") + "json_track?token=t",
                collector.BaseUrl("callback") + "v1/adjust"},
      sender(*h.engine, [this] { return endpoints; }) {
  EXPECT_TRUE(base::RegisterThread(base::kWorkerThreadId, &worker));
  collector.AddFile("json_track", "{}");
  collector.AddFile("v1/adjust", "{}");
}

TelemetryHarness::~TelemetryHarness() { base::UnregisterThread(base::kWorkerThreadId); }

bool TelemetryHarness::SendQueuedReports() {
  while (sender.QueuedReportCount() > 0) sender.SendNextQueuedReport();
  return h.PumpUntil([this] { return sender.OutgoingReportCount() == 0; });
}

}  // namespace kvx::test
