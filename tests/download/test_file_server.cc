/*
 * Answers download requests from memory through httplib, on the library's worker threads, while a
 * test changes files, faults and pacing from its own thread. Handle records the request, takes a
 * snapshot of the settings under the mutex and either answers directly or passes the range to
 * ServeBody, whose callback produces the body piece by piece after Handle has returned. A Flight
 * ties each request to the in-flight counters from arrival to landing. The mutex guards the maps,
 * the counters and the stop flag, while the pacing settings and the byte count are atomics, so a
 * running body can use them without the lock. The rest builds repeatable content and runs the
 * openssl command to make certificates.
 */
#include "download/test_file_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/file_util.h"
#include "base/string_util.h"

// Handed to the spawned program so that it inherits this process's environment.
extern char** environ;

namespace kvx::test {

namespace {

// The most one call of the body callback writes. Pacing and rate changes take effect between
// pieces, so a larger value would make slow bodies coarser.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr int64_t kExtraBytes = 64 * 1024;

// "bytes=<first>-[<last>]" within a file of `size` bytes.
bool ParseRange(const std::string& header, int64_t size, int64_t* first, int64_t* last) {
  const std::string prefix = "bytes=";
  if (!base::StartsWith(header, prefix)) return false;
  const std::string range = header.substr(prefix.size());
  const size_t dash = range.find('-');
  if (dash == std::string::npos) return false;
  if (!base::ParseInt64(range.substr(0, dash), first)) return false;
  // An open range runs to the end of the file: "bytes=60000-" on 80000 bytes gives 60000 to 79999.
  // An explicit end past the file is cut to the same last byte below.
  if (dash + 1 == range.size()) {
    *last = size - 1;
  } else if (!base::ParseInt64(range.substr(dash + 1), last)) {
    return false;
  }
  *last = std::min(*last, size - 1);
  // For an empty file the last byte works out as -1, so no range is accepted.
  return *first >= 0 && *first <= *last;
}

}  // namespace

// One request in flight: lands when told to (before the last byte of its
// answer leaves) or, at the latest, when the answer is gone.
class TestFileServer::Flight {
 public:
  // Counts the request as soon as it is constructed. The destructor does the opposite, so every
  // way out of Handle keeps the counters balanced.
  Flight(TestFileServer& server, std::string host) : server_(server), host_(std::move(host)) {
    server_.Arrive(host_);
  }
  ~Flight() { Land(); }
  Flight(const Flight&) = delete;
  Flight& operator=(const Flight&) = delete;

  void Land() {
    // ServeBody lands the flight before the last piece and the destructor lands it again. The
    // exchange lets only the first call through, which keeps the counters from being lowered
    // twice.
    if (!landed_.exchange(true)) server_.Land(host_);
  }

 private:
  TestFileServer& server_;
  const std::string host_;
  std::atomic<bool> landed_{false};
};

// Steps a 64-bit state by a fixed amount and scrambles each value into eight bytes. The state
// depends on the seed and the step alone, so the same seed gives the same bytes again, and a
// longer content starts with the shorter one.
std::string MakeContent(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  uint64_t state = seed;
  for (size_t i = 0; i < size; i += 8) {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The last word may not fit whole: with a size of 10 the second round copies only 2 bytes.
    std::memcpy(&bytes[i], &z, std::min<size_t>(8, size - i));
  }
  return bytes;
}

int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // These pointers borrow from the strings in argv, which must stay unchanged until the spawn. The
  // cast is there because posix_spawnp takes pointers to non-const char.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error go to /dev/null, which keeps the program's chatter out of
  // the test log.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Looks the program up in PATH and returns an error number directly instead of setting errno.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A program ended by a signal has no exit status and counts as a failure too.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Works in three steps: a self-signed authority, a key with a signing request for the server, and
// the authority's signature on that request. The files stay in the folder, and both certificates
// are valid for two days.
bool MakeTestCertificates(const std::string& folder) {
  const std::string ca = base::JoinPath(folder, "ca");
  const std::string server = base::JoinPath(folder, "server");
  const std::string extensions = base::JoinPath(folder, "san.cnf");
  // Clients compare the address they connect to with subjectAltName, so the signing step has to
  // add these names to the server certificate.
  if (!base::WriteWholeFile(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\n")) {
    return false;
  }
  // Shared by both key-making commands. The -nodes option leaves the keys without a passphrase, so
  // openssl does not stop to ask for one.
  const std::vector<std::string> curve = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
  std::vector<std::string> makeCa = {"openssl", "req", "-x509"};
  makeCa.insert(makeCa.end(), curve.begin(), curve.end());
  makeCa.insert(makeCa.end(), {"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2", "-subj",
                               "/CN=kvx test authority"});
  std::vector<std::string> makeRequest = {"openssl", "req"};
  makeRequest.insert(makeRequest.end(), curve.begin(), curve.end());
  makeRequest.insert(makeRequest.end(), {"-keyout", server + ".key", "-out", server + ".csr",
                                         "-subj", "/CN=127.0.0.1"});
  const std::vector<std::string> sign = {
      "openssl", "x509",          "-req",   "-in",       server + ".csr",
      "-CA",     ca + ".pem",     "-CAkey", ca + ".key", "-CAcreateserial",
      "-out",    server + ".pem", "-days",  "2",         "-extfile",
      extensions};
  // The order matters, since signing reads the files written by the first two commands. The first
  // failure skips the rest.
  return RunProgram(makeCa) == 0 && RunProgram(makeRequest) == 0 && RunProgram(sign) == 0;
}

TestFileServer::TestFileServer() : server_(std::make_unique<httplib::Server>()) { Start(); }

TestFileServer::TestFileServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      scheme_("https") {
  Start();
}

void TestFileServer::Start() {
  // A connection keeps its worker busy for as long as it is open, including slow bodies and held
  // answers. The pool size therefore limits how many connections can be served side by side.
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  server_->set_keep_alive_max_count(1000);
  // An idle connection gives its worker back after one second.
  server_->set_keep_alive_timeout(1);
  // Answers on a reused connection would otherwise wait for the client's
  // delayed acknowledgement (tens of milliseconds each).
  server_->set_tcp_nodelay(true);
  // The first path segment becomes the host and the rest the file: "/a/dir/f.bin" is host "a",
  // file "dir/f.bin".
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Handle(request, response);
  };
  server_->Get(R"(/([^/]+)/(.*))", handler);
  server_->Post(R"(/([^/]+)/(.*))", handler);
  // Binding here rather than in the thread makes port_ known before the constructor returns, so
  // BaseUrl works at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the listener runs is lost and would leave the thread in
  // accept() for good: a test that sends nothing then hangs in its teardown.
  for (int waitedMs = 0; port_ > 0 && !server_->is_running() && waitedMs < 5000; ++waitedMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestFileServer::~TestFileServer() {
  {
    // Setting the flag under the mutex keeps a handler from checking it, missing the notification
    // and then sleeping through its whole delay.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  server_->stop();
  // The handlers use the members of this object, so the listener has to be finished before they
  // are destroyed.
  thread_.join();
}

std::string TestFileServer::BaseUrl(const std::string& host) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/" + host + "/";
}

void TestFileServer::AddFile(const std::string& path, std::string content, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers hold their own shared pointer to the content, so replacing a file leaves the ones
  // already running with the old bytes.
  files_[path] = StoredFile{std::make_shared<const std::string>(std::move(content)), status};
}

void TestFileServer::SetFault(const std::string& host, Fault fault, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an earlier fault of the host together with whatever was left of its count.
  faults_[host] = HostFault{fault, times};
}

void TestFileServer::SetSlowRate(int64_t bytesPerSecond, bool always) {
  // ServeBody reads both values before each piece, so a change reaches bodies already running. It
  // raises a rate of 0 to 1 byte per second, which matters only for bodies that are still paced.
  slowRate_.store(bytesPerSecond);
  alwaysSlow_.store(always);
}

void TestFileServer::SetSlowFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  slowFiles_.insert(path);
}

void TestFileServer::SetResponseDelay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  delays_[path] = delay;
}

void TestFileServer::Arrive(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  peakTotal_ = std::max(peakTotal_, ++inFlightTotal_);
  int& count = inFlight_[host];
  peak_[host] = std::max(peak_[host], ++count);
}

void TestFileServer::Land(const std::string& host) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlightTotal_;
    --inFlight_[host];
  }
  landed_.notify_all();
}

int TestFileServer::PeakConcurrentRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakTotal_;
}

int TestFileServer::PeakConcurrentRequests(const std::string& host) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = peak_.find(host);
  return it == peak_.end() ? 0 : it->second;
}

bool TestFileServer::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once when nothing is in flight. After a timeout the result is that of a last look
  // at the counter.
  return landed_.wait_for(lock, timeout, [this] { return inFlightTotal_ == 0; });
}

int TestFileServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(requests_.size());
}

int TestFileServer::RequestCount(const std::string& host) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const RequestRecord& r) { return r.host == host; }));
}

std::vector<RequestRecord> TestFileServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestFileServer::ResetCounters() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  bytesSent_.store(0);
  // Requests still in flight will land later, so the current counts are kept and the peaks start
  // again from them rather than from zero.
  peakTotal_ = inFlightTotal_;
  peak_ = inFlight_;
}

// The caller must hold the mutex. A count of 2 goes to 1 and then 0, after which the host behaves
// normally. A negative count is never lowered and so lasts until SetFault replaces it.
Fault TestFileServer::TakeFault(const std::string& host) {
  auto it = faults_.find(host);
  if (it == faults_.end() || it->second.remaining == 0) return Fault::kNone;
  if (it->second.remaining > 0) --it->second.remaining;
  return it->second.fault;
}

void TestFileServer::Handle(const httplib::Request& request, httplib::Response& response) {
  // Ranges are answered here, faults included, not by the library.
  const_cast<httplib::Request&>(request).ranges.clear();
  RequestRecord record{
      request.method, request.matches[1].str(),          request.matches[2].str(),
      request.target, request.get_header_value("Range"), request.get_header_value("Content-Type"),
      request.body};
  // Shared because the body callback keeps a copy beyond this call. On the early returns below
  // this is the only owner, so the flight lands when Handle returns.
  auto flight = std::make_shared<Flight>(*this, record.host);
  StoredFile file;
  Fault fault;
  std::chrono::milliseconds delay{0};
  {
    // Recording the request and taking the file, fault and delay under one lock gives each request
    // a consistent view, and limited faults are used up in the order in which requests are
    // recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(record);
    auto it = files_.find(record.path);
    if (it != files_.end()) file = it->second;
    fault = TakeFault(record.host);
    // A fault set for the host takes precedence over the slowness of the file.
    if (fault == Fault::kNone && slowFiles_.count(record.path)) fault = Fault::kSlowBody;
    if (auto found = delays_.find(record.path); found != delays_.end()) delay = found->second;
  }
  if (delay.count() > 0) {
    // A held answer gives up when the server stops, so a test may hold one
    // for longer than it runs.
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait releases the mutex, so other requests are handled while this one is held. The flag
    // is tested first, so a server already stopping adds no delay.
    stopSignal_.wait_for(lock, delay, [this] { return stopping_; });
  }
  // A path that was never added leaves the content pointer null. An empty file has a valid pointer
  // and goes on.
  if (fault == Fault::kNotFound || !file.content) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  if (fault == Fault::kServerError) {
    response.status = 500;
    response.set_content("server error", "text/plain");
    return;
  }
  if (file.status != 200) {
    response.status = file.status;
    response.set_content(*file.content, "application/json");
    return;
  }
  const int64_t size = static_cast<int64_t>(file.content->size());
  int64_t first = 0;
  int64_t last = size - 1;
  // With kIgnoreRange the header is not even parsed, so first and last keep covering the whole
  // file and the status stays 200.
  const bool ranged = fault != Fault::kIgnoreRange && !record.range.empty() &&
                      ParseRange(record.range, size, &first, &last);
  // For "bytes=40000-79999" the length is 40000. kShortBody makes it 20000, and Content-Range then
  // honestly says 40000-59999. A length of 1 is not halved, as that would leave an empty answer.
  int64_t length = last - first + 1;
  if (fault == Fault::kLongerBody) length += kExtraBytes;
  if (fault == Fault::kShortBody && length > 1) length /= 2;
  response.status = ranged ? 206 : 200;
  if (ranged) {
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                             std::to_string(first + length - 1) + "/" +
                                             std::to_string(size));
  }
  if (length == 0) {
    response.set_content("", "application/octet-stream");
    return;
  }
  ServeBody(response, file.content, first, length, fault, std::move(flight));
}

void TestFileServer::ServeBody(httplib::Response& response,
                               std::shared_ptr<const std::string> content, int64_t first,
                               int64_t length, Fault fault, std::shared_ptr<Flight> flight) {
  // The pace is measured from here for the whole body, not from one piece to the next.
  const auto started = std::chrono::steady_clock::now();
  // The library calls this after Handle has returned, so the callback holds copies of the content
  // pointer and the flight. The server itself is held only by pointer and has to outlive the
  // answer.
  response.set_content_provider(
      static_cast<size_t>(length), "application/octet-stream",
      [=, this](size_t offset, size_t want, httplib::DataSink& sink) {
        size_t chunk = std::min(want, kChunkBytes);
        if (fault == Fault::kResetMidBody) {
          const size_t half = static_cast<size_t>(length / 2);
          if (offset >= half) return false;  // the connection is dropped here
          // Cuts the piece at the halfway point. For 80000 bytes the first piece would otherwise
          // be 65536 long; this way exactly 40000 leave before the drop.
          chunk = std::min(chunk, half - offset);
        }
        // Read each time, so a test can speed a running body up.
        if (fault == Fault::kSlowBody || alwaysSlow_.load()) {
          // A piece is sent once its offset is due: at 400000 bytes per second, offset 65536 is
          // due 163840 microseconds after the start. When the rate is raised the due time moves
          // into the past, and the body catches up without sleeping.
          const int64_t rate = std::max<int64_t>(slowRate_.load(), 1);
          const auto due =
              started + std::chrono::microseconds(static_cast<int64_t>(offset) * 1000000 / rate);
          std::this_thread::sleep_until(due);
        }
        // Bytes past the end of the file (a longer body) are filler.
        std::string piece(chunk, 'x');
        const int64_t at = first + static_cast<int64_t>(offset);
        const int64_t size = static_cast<int64_t>(content->size());
        if (at < size) {
          // Copies only what the file still has. A 65536-byte piece at offset 65536 of an
          // 80000-byte file takes 14464 real bytes and keeps the filler for the rest.
          const size_t real = static_cast<size_t>(std::min<int64_t>(size - at, chunk));
          std::memcpy(piece.data(), content->data() + at, real);
        }
        if (fault == Fault::kWrongBody) {
          // XOR with a nonzero value changes every byte and keeps the length, so the transfer
          // itself looks correct.
          for (char& byte : piece) byte = static_cast<char>(byte ^ 0x5a);
        }
        // The client cannot have finished before the last byte leaves, so
        // the flight lands and the bytes count before the write, and a
        // write that fails takes its bytes back.
        if (offset + chunk >= static_cast<size_t>(length)) flight->Land();
        bytesSent_.fetch_add(static_cast<int64_t>(piece.size()));
        if (!sink.write(piece.data(), piece.size())) {
          bytesSent_.fetch_sub(static_cast<int64_t>(piece.size()));
          return false;
        }
        return true;
      });
}

}  // namespace kvx::test
