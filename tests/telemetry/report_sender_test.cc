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

// Members are built in declaration order: the endpoints need the server's URLs, and the sender
// needs the engine inside the harness and a source of endpoints. Moving the sender up would hand
// it an engine that does not exist yet.
class ReportSenderTest : public ::testing::Test {
 protected:
  // Pumps until every report handed to the engine has been answered.
  bool PumpUntilSent() {
    return h_.PumpUntil([&] { return sender_.OutgoingReportCount() == 0; });
  }

  test::TestFileServer server_;
  test::EngineHarness h_;
  ReportEndpoints endpoints_{server_.BaseUrl("track") + "json_track?token=1",
                             server_.BaseUrl("cb") + "v1/adjust"};
  ReportSender sender_{*h_.engine, [this] { return endpoints_; }};
};

// Report 1 is queued first but for host "b", so it leaves last: the expected order is 2, 3, 1,
// with host "a" ahead of "b" and the two reports for "a" in the order they were queued.
TEST_F(ReportSenderTest, QueuedReportsLeaveOneAtATimeInEndpointOrder) {
  const std::string first = server_.BaseUrl("a") + "track";
  const std::string second = server_.BaseUrl("b") + "track";
  sender_.SendReport(R"({"n":1})", second, false);
  sender_.SendReport(R"({"n":2})", first, false);
  sender_.SendReport(R"({"n":3})", first, false);
  EXPECT_EQ(sender_.QueuedReportCount(), 3u);
  EXPECT_EQ(server_.RequestCount(), 0);
  // Four rounds for three reports: the last call meets an empty queue and must send nothing, so
  // the server still counts three requests. Pumping inside the loop lets a report be answered
  // before the next one leaves.
  for (int i = 0; i < 4; ++i) {
    sender_.SendNextQueuedReport();
    ASSERT_TRUE(PumpUntilSent());
  }
  const auto requests = server_.Requests();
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
  EXPECT_EQ(sender_.QueuedReportCount(), 0u);
}

// A report for the callback URL becomes a GET, with its body appended after a question mark
// instead of being posted.
TEST_F(ReportSenderTest, CallbackEndpointGetsTheBodyAsQuery) {
  sender_.SendReport("activity_kind=pc_starter&event_name=x", endpoints_.callbackUrl, true);
  ASSERT_TRUE(PumpUntilSent());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/cb/v1/adjust?activity_kind=pc_starter&event_name=x");
  // No file was added for this path, so the server answers "not found", and the sender keeps the
  // text of that answer.
  EXPECT_EQ(sender_.reportResponse(), "not found");
}

TEST_F(ReportSenderTest, SlowEndpointHoldsNeitherTheCallerNorOtherEndpoints) {
  server_.AddFile("slow", "{}");
  server_.AddFile("fast", "{}");
  server_.SetResponseDelay("slow", 300ms);
  const std::string slow = server_.BaseUrl("s") + "slow";
  const std::string fast = server_.BaseUrl("f") + "fast";
  for (int i = 1; i <= 3; ++i) {
    sender_.SendReport("{\"n\":" + std::to_string(i) + "}", slow, true);
  }
  sender_.SendReport(R"({"n":9})", fast, true);
  EXPECT_EQ(server_.RequestCount(), 0) << "sending must not wait for the network";
  EXPECT_EQ(sender_.OutgoingReportCount(), 4u);
  ASSERT_TRUE(h_.PumpUntil([&] { return server_.RequestCount("f") == 1; }));
  // The slow host answers after 300 ms, and its second report may not start before the first is
  // answered. When the fast request arrives, the slow host has therefore seen one request at most.
  EXPECT_LE(server_.RequestCount("s"), 1) << "the fast endpoint did not wait for the slow one";
  ASSERT_TRUE(PumpUntilSent());
  std::vector<std::string> bodies;
  for (const auto& request : server_.Requests()) {
    if (request.host == "s") bodies.push_back(request.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3})"}));
  // A peak of one proves that reports to the same endpoint never overlapped, which is what keeps
  // 1, 2, 3 in order.
  EXPECT_EQ(server_.PeakConcurrentRequests("s"), 1);
}

TEST_F(ReportSenderTest, FailedReportsAreDroppedNotRetried) {
  server_.AddFile("track", "{}");
  server_.SetFault("bad", test::Fault::kServerError);
  const std::string url = server_.BaseUrl("bad") + "track";
  sender_.SendReport(R"({"n":1})", url, true);
  // The second report shares the failing endpoint, so its arrival shows that a failure does not
  // block those waiting behind it.
  sender_.SendReport(R"({"n":2})", url, true);
  ASSERT_TRUE(PumpUntilSent());
  // Both reports are already finished here. The extra 100 ms give a retry time to show up as a
  // third request.
  h_.PumpFor(100ms);
  EXPECT_EQ(server_.RequestCount("bad"), 2);
  EXPECT_EQ(sender_.reportResponse(), "server error");
}

TEST(ReportTlsTest, ReportsGoOnlyToVerifiedServers) {
  test::TempDir certs;
  ASSERT_TRUE(test::MakeTestCertificates(certs.path()));
  test::TestFileServer server(certs.Join("server.pem"), certs.Join("server.key"));
  const std::string url = server.BaseUrl("t") + "track";
  // In the first round the harness does not know the test's authority, so the report ends without
  // a request reaching the server. The second round differs by the CA file alone and must deliver
  // one.
  for (bool trusted : {false, true}) {
    test::EngineHarness h;
    if (trusted) {
      h.config.caFile = certs.Join("ca.pem");
      // The CA file has to be in the configuration before Init, and the sender is built afterwards
      // so that it uses the engine Init leaves in place.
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
  // The track URL alone is replaced, so the sender must return the new value for it and the
  // context's own value for the callback.
  context.server.trackUrl = "https://track.example/t";
  test::EngineHarness h;
  ReportSender sender(*h.engine, [&context] { return EndpointsFromContext(context); });
  EXPECT_EQ(sender.trackUrl(), "https://track.example/t");
  EXPECT_EQ(sender.callbackUrl(), context.server.CallbackUrl());
}

}  // namespace
}  // namespace kvx::telemetry
