// An in-process HTTP server for download tests. It serves files from memory
// under any number of "hosts" (path prefixes: http://127.0.0.1:<port>/<host>/
// <file>), answers Range requests itself and can be told to misbehave per
// host: error statuses, broken or wrong bodies, slow bodies, ignored ranges.
// It counts requests, the body bytes it handed to the network, and how many
// requests were in flight at once (a request is in flight from its arrival
// until the last byte of its answer is handed to the network).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kvx::test {

enum class Fault {
  kNone,
  kNotFound,      // 404
  kServerError,   // 500
  kResetMidBody,  // half the body, then the connection is closed
  kLongerBody,    // more bytes than the range asked for
  kShortBody,     // a complete answer that covers less than the range
  kWrongBody,     // the right length with altered bytes
  kSlowBody,      // the body trickles (see SetSlowRate)
  kIgnoreRange,   // 200 with the whole file whatever the Range header says
};

struct RequestRecord {
  std::string method;
  std::string host;
  std::string path;
  std::string target;  // as sent, query included
  std::string range;   // Range header value, empty when none
  std::string contentType;
  std::string body;
};

class TestFileServer {
 public:
  TestFileServer();
  // An HTTPS server presenting the certificate chain in `certFile`.
  TestFileServer(const std::string& certFile, const std::string& keyFile);
  ~TestFileServer();
  TestFileServer(const TestFileServer&) = delete;
  TestFileServer& operator=(const TestFileServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/<host>/" ("https" for the TLS server).
  std::string BaseUrl(const std::string& host) const;

  // Served under every host. `status` other than 200 answers with that
  // status and the content as body, ignoring ranges.
  void AddFile(const std::string& path, std::string content, int status = 200);
  // Misbehaves for requests to `host` (any file); `times` < 0: always,
  // otherwise for that many requests, after which the host behaves again.
  void SetFault(const std::string& host, Fault fault, int times = -1);
  // Bytes per second per connection for kSlowBody (and for every body when
  // `always`).
  void SetSlowRate(int64_t bytesPerSecond, bool always = false);
  // Serves `path` slowly (at the slow rate) from every host.
  void SetSlowFile(const std::string& path);
  // Answers requests for `path` only after `delay`, or when the server
  // stops, whichever comes first.
  void SetResponseDelay(const std::string& path, std::chrono::milliseconds delay);

  int RequestCount() const;
  int RequestCount(const std::string& host) const;
  std::vector<RequestRecord> Requests() const;
  int64_t BytesSent() const { return bytesSent_.load(); }
  // Most requests in flight at once, overall or to one host.
  int PeakConcurrentRequests() const;
  int PeakConcurrentRequests(const std::string& host) const;
  // Waits until no request is in flight; false after `timeout`.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);
  void ResetCounters();

 private:
  struct HostFault {
    Fault fault = Fault::kNone;
    int remaining = -1;
  };
  struct StoredFile {
    std::shared_ptr<const std::string> content;
    int status = 200;
  };
  class Flight;

  void Start();
  void Handle(const httplib::Request& request, httplib::Response& response);
  Fault TakeFault(const std::string& host);
  void ServeBody(httplib::Response& response, std::shared_ptr<const std::string> content,
                 int64_t first, int64_t length, Fault fault, std::shared_ptr<Flight> flight);
  void Arrive(const std::string& host);
  void Land(const std::string& host);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string scheme_ = "http";
  mutable std::mutex mutex_;
  std::map<std::string, StoredFile> files_;
  std::map<std::string, HostFault> faults_;
  std::set<std::string> slowFiles_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, int> inFlight_;  // per host
  int inFlightTotal_ = 0;
  int peakTotal_ = 0;
  std::map<std::string, int> peak_;  // per host
  std::condition_variable landed_;
  bool stopping_ = false;
  std::condition_variable stopSignal_;
  std::vector<RequestRecord> requests_;
  std::atomic<int64_t> slowRate_{256 * 1024};
  std::atomic<bool> alwaysSlow_{false};
  std::atomic<int64_t> bytesSent_{0};
};

// Deterministic pseudo-random bytes.
std::string MakeContent(size_t size, uint64_t seed);

// Writes "ca.pem" (a test authority) and "server.pem" / "server.key" (a
// certificate it signed for 127.0.0.1 and localhost) into `folder`, using the
// openssl command. False when that failed.
bool MakeTestCertificates(const std::string& folder);

// Runs `argv` (no shell) and returns its exit status, -1 when it could not
// run.
int RunProgram(const std::vector<std::string>& argv);

}  // namespace kvx::test
