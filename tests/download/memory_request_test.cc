// DownloadMemory and ProbeFile against real servers, answered through the
// pump, and TLS verification with an extra authority.
#include <gtest/gtest.h>

#include <ostream>

#include "base/file_util.h"
#include "base/string_util.h"
#include "download/engine_harness.h"
#include "download/test_file_server.h"
#include "download/tls_trust.h"

namespace kvx::download {
namespace {

using test::Fault;

// Sends document requests, one-byte probes and TLS transfers through a real engine to a test
// server, then checks the answers and how many requests arrived. Callbacks only copy their
// arguments into lists or locals. Accepted requests are answered while the test pumps the engine,
// so a test starts a request, pumps until the answer is in and then looks at it. Hosts have to be
// set before the request, and a changed CA file reaches the engine only through Init.
struct ProbeResult {
  int code = 0;
  bool exists = false;
  std::string message;
};

struct MemoryResult {
  int user = 0;
  int code = 0;
  std::string url;
  std::string data;
  std::string message;
};

// One server plays two hosts, told apart by the path prefixes "a" and "b". Requests are counted
// per prefix, which shows how often each host was tried.
class MemoryRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddFile("gate.json", R"({"hosts":["x"]})");
    server_.AddFile("text.txt", "hello, not json");
    server_.AddFile("empty.json", "");
    // A valid JSON body under status 206, so a refusal can only come from the status.
    server_.AddFile("partial.json", R"({"a":1})", 206);
    h_.engine->SetActiveHosts({server_.BaseUrl("a"), server_.BaseUrl("b")});
  }

  // Pumps until `count` answers have come (documents and probes).
  bool PumpUntilAnswered(size_t count = 1) {
    // Counts both kinds together, so one function serves documents and probes; a test that mixes
    // them has to pass the sum.
    return h_.PumpUntil([&] { return memory_.size() + probes_.size() >= count; });
  }

  // Drops the user value and the URL, which no probe test looks at.
  ProbeDoneCallback ProbeRecorder() {
    return [this](int, int code, std::string, bool exists, std::string message) {
      probes_.push_back({code, exists, std::move(message)});
    };
  }

  MemoryDoneCallback Recorder() {
    return [this](int user, int code, std::string url, const char* data, size_t size,
                  std::string message) {
      // The bytes are copied during the callback, with their given size. The pointer is tested
      // first because building a std::string from null is undefined.
      memory_.push_back(
          {user, code, std::move(url), data ? std::string(data, size) : "", std::move(message)});
    };
  }

  test::TestFileServer server_;
  test::EngineHarness h_;
  std::vector<MemoryResult> memory_;
  std::vector<ProbeResult> probes_;
};

TEST_F(MemoryRequestTest, JsonDocumentArrivesOnTheFirstAttempt) {
  EXPECT_TRUE(h_.engine->DownloadMemory("gate.json", "", Recorder(), 4));
  // True from DownloadMemory means only that the request was accepted; the callback hasn't run
  // yet.
  EXPECT_TRUE(memory_.empty()) << "the answer comes through the pump";
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(memory_.size(), 1u);
  EXPECT_EQ(memory_[0].user, 4);
  EXPECT_EQ(memory_[0].code, 0);
  EXPECT_EQ(memory_[0].url, server_.BaseUrl("a") + "gate.json");
  EXPECT_EQ(memory_[0].data, R"({"hosts":["x"]})");
  EXPECT_EQ(memory_[0].message, "");
  ASSERT_EQ(server_.RequestCount(), 1);
  const auto request = server_.Requests()[0];
  EXPECT_EQ(request.method, "GET");
}

TEST_F(MemoryRequestTest, BodyTurnsTheRequestIntoAPost) {
  EXPECT_TRUE(h_.engine->DownloadMemory("gate.json", "key=1", Recorder(), 4));
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(server_.RequestCount(), 1);
  EXPECT_EQ(server_.Requests()[0].method, "POST");
  EXPECT_EQ(server_.Requests()[0].body, "key=1");
}

// One document the engine must refuse, with the HTTP status it is expected to report as its
// message.
struct RefusedCase {
  const char* name;
  std::string path;
  std::string message;
};
// GoogleTest finds this function through the type's namespace and prints the name instead of the
// object's raw bytes when a case fails.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedDocumentTest : public MemoryRequestTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

// Two hosts with three attempts each make six requests. The answer comes after the last of them
// and carries the URL of the second host, the one tried last.
TEST_P(RefusedDocumentTest, EveryHostIsTriedThreeTimes) {
  EXPECT_TRUE(h_.engine->DownloadMemory(GetParam().path, "", Recorder(), 1));
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(memory_.size(), 1u);
  EXPECT_EQ(memory_[0].code, -2);
  EXPECT_EQ(memory_[0].message, GetParam().message);
  EXPECT_EQ(memory_[0].url, server_.BaseUrl("b") + GetParam().path);
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 3);
}

// The first two cases answer with status 200, so it is the body that gets them refused: a document
// must be JSON and not empty. The lambda's names become part of the test names, where GoogleTest
// allows no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDocumentTest,
                         ::testing::Values(RefusedCase{"NotJson", "text.txt", "200"},
                                           RefusedCase{"EmptyBody", "empty.json", "200"},
                                           RefusedCase{"PartialContent", "partial.json", "206"},
                                           RefusedCase{"Missing", "nothing.json", "404"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(MemoryRequestTest, SecondHostAnswersWhenTheFirstFails) {
  server_.SetFault("a", Fault::kServerError);
  EXPECT_TRUE(h_.engine->DownloadMemory("gate.json", "", Recorder(), 1));
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(memory_.size(), 1u);
  EXPECT_EQ(memory_[0].code, 0);
  // The first host uses up its three attempts before the second is asked, and that one succeeds at
  // once: four requests in all.
  EXPECT_EQ(server_.RequestCount("a"), 3);
  EXPECT_EQ(server_.RequestCount("b"), 1);
}

TEST_F(MemoryRequestTest, UnreachableHostsGiveLibcurlsText) {
  // Nothing is expected to listen on port 1, so the connection is refused and no HTTP status
  // exists. The message is then libcurl's text and not a number as in the refused documents.
  h_.engine->SetActiveHosts({"http://127.0.0.1:1/", "http://127.0.0.1:1/", "http://127.0.0.1:1/"});
  EXPECT_TRUE(h_.engine->DownloadMemory("gate.json", "", Recorder(), 1));
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(memory_.size(), 1u);
  EXPECT_EQ(memory_[0].code, -2);
  EXPECT_EQ(memory_[0].message, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(memory_[0].url, "http://127.0.0.1:1/gate.json");
}

TEST_F(MemoryRequestTest, EmptyHostListFailsAtOnce) {
  h_.engine->SetActiveHosts({});
  // The one case where the callback runs inside the call itself: the answer is there without any
  // pumping. Callers must be ready for it before DownloadMemory returns.
  EXPECT_FALSE(h_.engine->DownloadMemory("gate.json", "", Recorder(), 1));
  ASSERT_EQ(memory_.size(), 1u);
  EXPECT_EQ(memory_[0].code, -1);
  EXPECT_EQ(memory_[0].message, "DownloadMemory URL is empty");
  bool probed = false;
  // A probe behaves differently with no hosts: it returns false and its callback isn't called at
  // all, so the return value is the only sign of failure.
  EXPECT_FALSE(h_.engine->ProbeFile(
      "gate.json", "", [&](auto...) { probed = true; }, 1));
  // Pumping for a while shows that neither call left something behind that would answer late.
  h_.PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(probed);
  EXPECT_EQ(memory_.size(), 1u);
  EXPECT_EQ(server_.RequestCount(), 0);
}

TEST_F(MemoryRequestTest, ProbeAsksForTheFirstByte) {
  EXPECT_TRUE(h_.engine->ProbeFile("gate.json", "", ProbeRecorder(), 1));
  ASSERT_TRUE(PumpUntilAnswered());
  const ProbeResult& result = probes_.at(0);
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.exists);
  ASSERT_EQ(server_.RequestCount(), 1);
  // Range ends are inclusive, so 0-0 asks for exactly one byte and the file's body needn't be
  // transferred.
  EXPECT_EQ(server_.Requests()[0].range, "bytes=0-0");
}

TEST_F(MemoryRequestTest, ProbeOfAMissingFileEndsAfterOneRequest) {
  EXPECT_TRUE(h_.engine->ProbeFile("nothing.bin", "", ProbeRecorder(), 1));
  ASSERT_TRUE(PumpUntilAnswered());
  const ProbeResult& result = probes_.at(0);
  // A 404 is a definite answer to a probe: the probe succeeds with code 0 and reports that the
  // file doesn't exist. For documents the same status is retried on every host.
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(result.exists);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(server_.RequestCount(), 1);
}

TEST_F(MemoryRequestTest, ProbeThatNeverGetsAnAnswerFails) {
  server_.SetFault("a", Fault::kServerError);
  server_.SetFault("b", Fault::kServerError);
  h_.engine->ProbeFile("gate.json", "", ProbeRecorder(), 1);
  ASSERT_TRUE(PumpUntilAnswered());
  const ProbeResult& result = probes_.at(0);
  // A server error says nothing about the file, so the probe goes on through both hosts, three
  // attempts each, and fails after six requests. The code tells "unknown" from "missing"; exists
  // is false in both cases.
  EXPECT_EQ(result.code, -2);
  EXPECT_FALSE(result.exists);
  // libcurl itself succeeded; only the status was wrong.
  EXPECT_EQ(result.message, curl_easy_strerror(CURLE_OK));
  EXPECT_EQ(server_.RequestCount(), 6);
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The certificates are made before the server, which needs their files when it is constructed.
    // That is also why server_ is a pointer.
    ASSERT_TRUE(test::MakeTestCertificates(certs_.path()));
    server_ = std::make_unique<test::TestFileServer>(certs_.Join("server.pem"),
                                                     certs_.Join("server.key"));
    server_->AddFile("gate.json", R"({"ok":true})");
  }

  int Fetch(test::EngineHarness& h, std::string* message) {
    h.engine->SetActiveHosts({server_->BaseUrl("a")});
    // 1 stands for "no answer yet": the results these tests expect are 0 or negative. The callback
    // refers to this local, so the function pumps for the answer before it returns.
    int code = 1;
    h.engine->DownloadMemory(
        "gate.json", "",
        [&](int, int result, std::string, const char*, size_t, std::string text) {
          code = result;
          *message = text;
        },
        0);
    EXPECT_TRUE(h.PumpUntil([&] { return code != 1; }));
    return code;
  }

  test::TempDir certs_;
  std::unique_ptr<test::TestFileServer> server_;
};

TEST_F(TlsTest, UnknownAuthorityIsRefused) {
  test::EngineHarness h;
  std::string message;
  // No CA file is configured here, so the test's own authority is unknown and the handshake fails
  // before any HTTP status arrives.
  EXPECT_EQ(Fetch(h, &message), -2);
  EXPECT_EQ(message, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
}

TEST_F(TlsTest, AuthorityFromTheCaFileIsTrusted) {
  test::EngineHarness h;
  // Changing the configuration alone does nothing; the Init that follows hands it to the engine.
  h.config.caFile = certs_.Join("ca.pem");
  h.Init();
  std::string message;
  EXPECT_EQ(Fetch(h, &message), 0) << message;
}

// Transfer handles are pooled across restarts of the engine: each transfer
// must use the trust store of the current configuration, never one a
// pooled handle kept from an earlier one.
TEST_F(TlsTest, RestartedEngineUsesTheTrustItWasLastGiven) {
  test::EngineHarness h;
  server_->AddFile("f.bin", test::MakeContent(1000, 5));
  int round = 0;
  // The order covers both changes: a round without the CA file must not profit from the one before
  // it, and the last must not suffer from the one without.
  for (const bool withCaFile : {true, false, true}) {
    h.config.caFile = withCaFile ? certs_.Join("ca.pem") : "";
    h.Init();
    h.engine->SetActiveHosts({server_->BaseUrl("a")});
    // Old results have to go, or PumpUntilResults(1) would return at once with the previous
    // round's.
    h.results.clear();
    // Each round writes to a new local name, so a file that an earlier round completed can't pass
    // for a successful transfer.
    h.Download("f.bin", std::to_string(round++) + ".bin", "", 1000);
    ASSERT_TRUE(h.PumpUntilResults(1));
    EXPECT_EQ(h.results[0].code == 0, withCaFile) << round << ": " << h.results[0].message;
  }
}

// With a CA file, handles point at one file holding the system's roots and
// the extra ones; should that file go away, the store in memory serves.
TEST_F(TlsTest, TrustFileHoldsTheSystemRootsAndTheExtraOnes) {
  test::EngineHarness h;
  h.config.caFile = certs_.Join("ca.pem");
  h.Init();
  std::vector<std::string> files = base::ListFilesRecursive(h.config.trustFolder);
  // Exactly one file: the system's roots and the extra ones are joined, not kept side by side.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(base::StartsWith(files[0], base::JoinPath(h.config.trustFolder, kTrustFilePrefix)))
      << files[0];
  std::string trust, system, extra;
  ASSERT_TRUE(base::ReadWholeFile(files[0], &trust));
  ASSERT_TRUE(base::ReadWholeFile(SystemCaBundlePath(), &system));
  ASSERT_TRUE(base::ReadWholeFile(certs_.Join("ca.pem"), &extra));
  // The system's bundle comes first and the extra authority last; the test fixes this order and
  // leaves open what stands between them.
  EXPECT_TRUE(base::StartsWith(trust, system));
  EXPECT_TRUE(base::EndsWith(trust, extra));

  std::string message;
  EXPECT_EQ(Fetch(h, &message), 0) << message;
  // Removed while the engine is running, after one transfer has already used it.
  ASSERT_TRUE(base::RemoveFile(files[0]));
  // Another host name: a new connection, which must find its roots.
  server_->AddFile("again.json", "{}");
  h.engine->SetActiveHosts({"https://localhost:" + std::to_string(server_->port()) + "/a/"});
  int code = 1;
  h.engine->DownloadMemory(
      "again.json", "",
      [&](int, int result, std::string, const char*, size_t, std::string text) {
        code = result;
        message = text;
      },
      0);
  ASSERT_TRUE(h.PumpUntil([&] { return code != 1; }));
  EXPECT_EQ(code, 0) << message;

  // The next start writes the file again, under the same name.
  h.Init();
  // Equal lists mean the same single path, so repeated starts with this configuration don't pile
  // up trust files.
  EXPECT_EQ(base::ListFilesRecursive(h.config.trustFolder), files);
}

TEST_F(TlsTest, FilesAreFetchedOverVerifiedTls) {
  test::EngineHarness h;
  h.config.caFile = certs_.Join("ca.pem");
  h.Init();
  h.engine->SetActiveHosts({server_->BaseUrl("a")});
  const std::string body = test::MakeContent(200000, 4);
  server_->AddFile("f.bin", body);
  h.Download("f.bin", "f.bin", "", 200000);
  ASSERT_TRUE(h.PumpUntilResults(1));
  EXPECT_EQ(h.results[0].code, 0) << h.results[0].message;
  const std::string received = h.env.Read("f.bin");
  // The sizes must agree before the loop below, which indexes both strings up to the body's
  // length.
  ASSERT_EQ(received.size(), body.size());
  // Finds the first byte that differs. A failure then prints an offset instead of two strings of
  // 200000 bytes.
  size_t differs = 0;
  while (differs < body.size() && received[differs] == body[differs]) ++differs;
  EXPECT_EQ(differs, body.size());
}

}  // namespace
}  // namespace kvx::download
