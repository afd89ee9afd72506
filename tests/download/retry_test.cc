// Failed attempts: three per base URL, then the next one; the result codes
// and messages once every base URL has been tried.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/file_util.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "patch/md5.h"

namespace kvx::download {
namespace {

using test::Fault;

// A local port with nothing listening on it.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves sin_port at 0, which lets the kernel pick a free port at bind.
  // Closing the socket leaves that port without a listener, so a connect to it is refused at once
  // and no test has to wait for a timeout.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Offers one 80000-byte file under two base URLs of the same server, so a fault set on "a" or "b"
// decides what each attempt meets. The request counts and ranges the server recorded then show how
// the engine moved between them.
class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = test::MakeContent(80000, 9);
    md5_ = patch::Md5OfBytes(content_.data(), content_.size());
    server_.AddFile("f.bin", content_);
    h_.engine->SetActiveHosts({server_.BaseUrl("a"), server_.BaseUrl("b")});
  }

  // Pumps the engine until one result is in. The expectation does not end the function when it
  // fails, so at(0) guards the read. The returned reference points into h_.results and must not be
  // used once that container changes.
  const test::FileResult& DownloadOne() {
    h_.Download("f.bin", "out/f.bin", md5_, 80000);
    EXPECT_TRUE(h_.PumpUntilResults(1));
    return h_.results.at(0);
  }

  // Declared before the harness, so the engine is destroyed first, while the server it may still
  // be talking to is running.
  test::TestFileServer server_;
  test::EngineHarness h_;
  std::string content_;
  std::string md5_;
};

TEST_F(RetryTest, NotFoundEverywhereFailsWithTheStatusAfterThreeAttemptsPerHost) {
  server_.SetFault("a", Fault::kNotFound);
  server_.SetFault("b", Fault::kNotFound);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -3);
  EXPECT_EQ(result.message, "0,404");
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 3);
  EXPECT_NE(h_.Trace().find("f.bin:0,404\n"), std::string::npos);
  // The error page never reached the file.
  EXPECT_EQ(base::FileSize(h_.Path("out/f.bin")), 0);
}

TEST_F(RetryTest, ServerErrorOnTheFirstHostMovesToTheSecond) {
  server_.SetFault("a", Fault::kServerError);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 1);
  EXPECT_EQ(h_.env.Read("out/f.bin"), content_);
}

TEST_F(RetryTest, BrokenConnectionsContinueWhereTheyStopped) {
  // The fault covers two requests, each cut at half of what it asked for. 80000 bytes stop at
  // 40000, the remaining 40000 stop after 20000 more, and the third request gets the last 20000
  // whole. The sum is exactly 80000, so no byte was sent twice.
  server_.SetFault("a", Fault::kResetMidBody, 2);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(h_.env.Read("out/f.bin"), content_);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].range, "bytes=0-79999");
  EXPECT_EQ(requests[1].range, "bytes=40000-79999");
  EXPECT_EQ(requests[2].range, "bytes=60000-79999");
  EXPECT_EQ(server_.BytesSent(), 80000);
}

TEST_F(RetryTest, BrokenConnectionsEverywhereReportTheTransferError) {
  // With no limit on the count, each answer carries only half of its range, so no attempt can
  // finish the file and all six are used up.
  server_.SetFault("a", Fault::kResetMidBody);
  server_.SetFault("b", Fault::kResetMidBody);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -3);
  // CURLE_PARTIAL_FILE, the status, then libcurl's text.
  EXPECT_EQ(result.message.rfind("18,206,", 0), 0u) << result.message;
  EXPECT_EQ(server_.RequestCount(), 6);
}

TEST_F(RetryTest, UnreachableHostsReportTheConnectError) {
  const int port = ClosedPort();
  h_.engine->SetActiveHosts({"http://127.0.0.1:" + std::to_string(port) + "/x",
                             "http://127.0.0.1:" + std::to_string(port) + "/y/"});
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -3);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. 7
  // is CURLE_COULDNT_CONNECT, and the status is 0 because no HTTP answer arrived.
  EXPECT_EQ(result.message.rfind("7,0,", 0), 0u) << result.message;
}

TEST_F(RetryTest, DigestMismatchDownloadsAgainThenGivesUp) {
  // The altered body has the right length and a good status, so only the digest can tell that it
  // is wrong.
  server_.SetFault("a", Fault::kWrongBody);
  server_.SetFault("b", Fault::kWrongBody);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -4);
  EXPECT_EQ(result.message, "check md5 error");
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 3);
  // Every request fetched the whole file anew.
  for (const auto& request : server_.Requests()) EXPECT_EQ(request.range, "bytes=0-79999");
  std::string wrong = content_;
  // Must stay the same change that ServeBody makes for kWrongBody, or the digest expected in the
  // trace would not match.
  for (char& byte : wrong) byte = static_cast<char>(byte ^ 0x5a);
  EXPECT_NE(h_.Trace().find("f.bin:" + md5_ + "!=" + patch::Md5OfBytes(wrong.data(), wrong.size())),
            std::string::npos);
  EXPECT_EQ(h_.results.size(), 1u);
}

TEST_F(RetryTest, DigestMismatchOnOneHostIsHealedByTheNext) {
  server_.SetFault("a", Fault::kWrongBody);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 1);
  EXPECT_EQ(h_.env.Read("out/f.bin"), content_);
}

TEST_F(RetryTest, RangeThatStaysShortEndsIncomplete) {
  h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  // Each answer is complete but covers half of its range: 0-39999, then 40000-59999, then
  // 60000-69999. Three attempts on the only host therefore leave 70000-79999 missing.
  server_.SetFault("a", Fault::kShortBody);
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -1);
  EXPECT_EQ(result.message, "incomplete:70000-79999");
  EXPECT_NE(h_.Trace().find("f.bin:70000<=79999\n"), std::string::npos);
}

TEST_F(RetryTest, ShortRangeWithoutDigestIsNotReportedAsSuccess) {
  h_.engine->SetActiveHosts({server_.BaseUrl("a")});
  server_.SetFault("a", Fault::kShortBody);
  // Without a digest nothing else would catch the gap, so the missing range alone has to make the
  // result a failure.
  h_.Download("f.bin", "out/f.bin", "", 80000);
  ASSERT_TRUE(h_.PumpUntilResults(1));
  EXPECT_EQ(h_.results[0].code, -1);
  EXPECT_EQ(h_.results[0].message, "incomplete:70000-79999");
}

TEST_F(RetryTest, EmptyHostListFailsAtOnce) {
  h_.engine->SetActiveHosts({});
  h_.Download("f.bin", "out/f.bin", md5_, 80000);
  // Nothing is pumped before this check: the failure has to be reported from within the Download
  // call.
  ASSERT_EQ(h_.results.size(), 1u);
  EXPECT_EQ(h_.results[0].code, -1);
  EXPECT_EQ(h_.results[0].message, "DownloadFile URL is empty");
  EXPECT_EQ(h_.engine->pendingTaskCount(), 0u);
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(RetryTest, TargetThatCannotBeOpenedFailsToStart) {
  base::CreateFolderTree(h_.Path("out/f.bin"));  // a folder where the file should go
  const test::FileResult& result = DownloadOne();
  EXPECT_EQ(result.code, -2);
  // 21 is EISDIR on Linux, the error for opening a folder for writing. The open fails before a
  // request is made, hence the count of zero below.
  EXPECT_EQ(result.message, "open:(" + h_.Path("out/f.bin") + ") failed,errno:21");
  EXPECT_EQ(server_.RequestCount(), 0);
}

}  // namespace
}  // namespace kvx::download
