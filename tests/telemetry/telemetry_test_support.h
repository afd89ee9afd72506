// A worker's task loop on the test's thread, a report sender over a
// download engine, and a collector that records every report it receives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/message_loop.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "telemetry/collected_reports.h"
#include "telemetry/report_sender.h"

namespace kvx::test {

class TelemetryHarness : public ::testing::Test {
 protected:
  // Registers `worker` as the worker thread.
  TelemetryHarness();
  ~TelemetryHarness() override;

  // Runs what was posted to the worker: the reports raised so far are built.
  void RunWorker() { worker_.RunUntilIdle(); }
  // Sends every queued report and waits until every report is answered.
  bool SendQueuedReports();
  std::vector<CollectedReport> Collected() const { return DecodeReports(collector_.Requests()); }

  base::MessageLoop worker_;
  TestFileServer collector_;
  EngineHarness h_;
  telemetry::ReportEndpoints endpoints_;
  telemetry::ReportSender sender_;
};

}  // namespace kvx::test
