// The report sender: queued and immediate reports, their order per
// endpoint, the attribution endpoint's query string, TLS, and the endpoints
// of the context.
#include "telemetry/report_sender.h"

#include <gtest/gtest.h>

#include "context/launcher_context.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "telemetry/report_sender_instance.h"

namespace kvx::telemetry {
namespace {

using namespace std::chrono_literals;

class ReportSenderTest : public ::testing::Test {
 protected:
  // Pumps until every report handed to the engine has been answered.
  bool PumpUntilSent() {
    return h.PumpUntil([&] { return sender.OutgoingReportCount() == 0; });
  }

  test::TestFileServer server;
  test::EngineHarness h;
  ReportEndpoints endpoints{server.BaseUrl("track") + "json_track?token=1",
                            server.BaseUrl("cb") + "v1/adjust"};
  ReportSender sender{*h.engine, [this] { return endpoints; }};
};

TEST_F(ReportSenderTest, QueuedReportsLeaveOneAtATimeInEndpointOrder) {
  const std::string first = server.BaseUrl("a") + "track";
  const std::string second = server.BaseUrl("b") + "track";
  sender.SendReport(R"({"n":1})", second, false);
  sender.SendReport(R"({"n":2})", first, false);
  sender.SendReport(R"({"n":3})", first, false);
  EXPECT_EQ(sender.QueuedReportCount(), 3u);
  EXPECT_EQ(server.RequestCount(), 0);
  for (int i = 0; i < 4; ++i) {
    sender.SendNextQueuedReport();
    ASSERT_TRUE(PumpUntilSent());
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, R"({"n":2})");
  EXPECT_EQ(requests[1].body, R"({"n":3})");
  EXPECT_EQ(requests[2].body, R"({"n":1})");
  EXPECT_EQ(requests[0].host, "a");
  EXPECT_EQ(requests[2].host, "b");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.contentType, "application/json; charset=UTF-8");
  }
  EXPECT_EQ(sender.QueuedReportCount(), 0u);
}

TEST_F(ReportSenderTest, CallbackEndpointGetsTheBodyAsQuery) {
  sender.SendReport("activity_kind=pc_starter&event_name=x", endpoints.callbackUrl, true);
  ASSERT_TRUE(PumpUntilSent());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/cb/v1/adjust?activity_kind=pc_starter&event_name=x");
  EXPECT_EQ(sender.reportResponse(), "not found");
}

TEST_F(ReportSenderTest, SlowEndpointHoldsNeitherTheCallerNorOtherEndpoints) {
  server.AddFile("slow", "{}");
  server.AddFile("fast", "{}");
  server.SetResponseDelay("slow", 300ms);
  const std::string slow = server.BaseUrl("s") + "slow";
  const std::string fast = server.BaseUrl("f") + "fast";
  for (int i = 1; i <= 3; ++i) {
    sender.SendReport("{\"n\":" + std::to_string(i) + "}", slow, true);
  }
  sender.SendReport(R"({"n":9})", fast, true);
  EXPECT_EQ(server.RequestCount(), 0) << "sending must not wait for the network";
  EXPECT_EQ(sender.OutgoingReportCount(), 4u);
  ASSERT_TRUE(h.PumpUntil([&] { return server.RequestCount("f") == 1; }));
  EXPECT_LE(server.RequestCount("s"), 1) << "the fast endpoint did not wait for the slow one";
  ASSERT_TRUE(PumpUntilSent());
  std::vector<std::string> bodies;
  for (const auto& request : server.Requests()) {
    if (request.host == "s") bodies.push_back(request.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3})"}));
  EXPECT_EQ(server.PeakConcurrentRequests("s"), 1);
}

TEST_F(ReportSenderTest, FailedReportsAreDroppedNotRetried) {
  server.AddFile("track", "{}");
  server.SetFault("bad", test::Fault::kServerError);
  const std::string url = server.BaseUrl("bad") + "track";
  sender.SendReport(R"({"n":1})", url, true);
  sender.SendReport(R"({"n":2})", url, true);
  ASSERT_TRUE(PumpUntilSent());
  h.PumpFor(100ms);
  EXPECT_EQ(server.RequestCount("bad"), 2);
  EXPECT_EQ(sender.reportResponse(), "server error");
}

TEST(ReportTlsTest, ReportsGoOnlyToVerifiedServers) {
  test::TempDir certs;
  ASSERT_TRUE(test::MakeTestCertificates(certs.path()));
  test::TestFileServer server(certs.Join("server.pem"), certs.Join("server.key"));
  const std::string url = server.BaseUrl("t") + "track";
  for (bool trusted : {false, true}) {
    test::EngineHarness h;
    if (trusted) {
      h.config.caFile = certs.Join("ca.pem");
      h.Init();
    }
    ReportSender sender(*h.engine, [] { return ReportEndpoints{}; });
    sender.SendReport("{}", url, true);
    ASSERT_TRUE(h.PumpUntil([&] { return sender.OutgoingReportCount() == 0; }));
    EXPECT_EQ(server.RequestCount(), trusted ? 1 : 0) << "trusted " << trusted;
  }
}

TEST(ReportEndpointsTest, EndpointsComeFromTheContext) {
  test::IsolatedEnvironment env;
  context::LauncherContext context;
  context.SetBaseFolder(env.path());
  EXPECT_EQ(EndpointsFromContext(context).trackUrl, context.server.TrackUrl());
  EXPECT_EQ(EndpointsFromContext(context).callbackUrl, context.server.CallbackUrl());
  context.server.trackUrl = "https://track.example/t";
  test::EngineHarness h;
  ReportSender sender(*h.engine, [&context] { return EndpointsFromContext(context); });
  EXPECT_EQ(sender.trackUrl(), "https://track.example/t");
  EXPECT_EQ(sender.callbackUrl(), context.server.CallbackUrl());
}

}  // namespace
}  // namespace kvx::telemetry
