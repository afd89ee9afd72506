// HttpDownloader: the launcher's one HTTP client.
//
// File downloads: a file of known size (and usually known MD5) is fetched
// from a list of base URLs into a local path, cut into ranges of at most
// 32 MiB with up to five in flight, resumable across restarts through a
// resume file beside the target, speed-limited by the player's settings,
// verified by MD5 and retried on the same and then the next base URL.
// Small synchronous requests (DownloadMemory, ProbeFile) share the base URL
// list and retry count. Telemetry reports leave through the engine too.
//
// Threads: everything runs on the worker thread (file transfers are driven
// only by ProcessTransfers, from the worker's tick) except StopRunning() and
// ApplySpeedLimit(), which any thread may call. DownloadMemory() and
// ProbeFile() block their caller; they read the host list, so they belong to
// the worker too. No engine state is shared with another thread: a speed
// change is handed over through atomics and applied by the next
// ProcessTransfers; the digest and resume-file helpers own their own state.
//
// Callbacks run on the worker. Done callbacks may queue new downloads,
// cancel, or issue synchronous requests. Progress callbacks are called from
// inside libcurl and may only take note (AddSpeedSample).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/curl_util.h"
#include "download/download_types.h"
#include "download/segment_plan.h"
#include "download/speed_statistics.h"
#include "download/tls_trust.h"
#include "download/trace_log.h"

namespace kvx::context {
class LauncherContext;
}

namespace kvx::download {

struct DownloadTask;
struct FileEntry;
class FileHasher;
class ResumeWriter;

class HttpDownloader {
 public:
  static constexpr int kMaxActiveTransfers = 5;
  static constexpr int kDefaultRetriesPerHost = 3;

  explicit HttpDownloader(context::LauncherContext& context);
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // ---- life cycle ------------------------------------------------------

  // Worker start-up: endpoints and host lists from the context, transfer
  // handles, an empty "dltrace.log" in the save folder. Sets `running`.
  void InitDownloader();
  // Worker shut-down: clears `running`, cancels everything, releases the
  // transfer handles and waits for queued resume-file writes.
  void Shutdown();
  // Any thread: from now on no callback is made, no task starts and
  // transfers abort at their next block.
  void StopRunning() { running_.store(false); }
  bool running() const { return running_.load(); }

  // ---- base URLs ---------------------------------------------------------

  // "DlcURLs" from the server settings when there are any, else `hosts`.
  void SetCdnHosts(const std::vector<std::string>& hosts);
  const std::vector<std::string>& gateHosts() const { return gateHosts_; }
  const std::vector<std::string>& cdnHosts() const { return cdnHosts_; }
  // The list every request and task uses.
  const std::vector<std::string>& activeHosts() const { return activeHosts_; }
  void SetActiveHosts(std::vector<std::string> hosts) { activeHosts_ = std::move(hosts); }
  int retriesPerHost() const { return retriesPerHost_; }
  // Time limit of one attempt at a file range (240 s); tests shorten it.
  void SetTransferTimeout(long seconds) { transferTimeoutSeconds_ = seconds; }

  // ---- file downloads ------------------------------------------------------

  // Queues the download of the release path `urlPath` (relative to the base
  // URLs, percent-encoded by the engine when the URL is built) into
  // `localPath`. `md5` may be empty. Sizes are 64-bit; a size <= 0 creates
  // an empty file. The outcome reaches `done` (codes in download_types.h).
  void DownloadFile(const std::string& urlPath, const std::string& localPath,
                    const std::string& md5, int64_t size, FileDoneCallback done,
                    ProgressCallback progress, int user, int retryCount = 0, int hostIndex = 0);
  // The pump, once per worker tick: drives the transfers for a few
  // milliseconds, collects finished ones, delivers verified files and starts
  // queued ranges (never more than five in flight).
  void ProcessTransfers();
  // Pauses or resumes every transfer (posted to the worker by the UI).
  void TogglePause();
  // Drops every task without a callback; resume files stay. `mode` selects
  // the speed limit from now on: 0 game download, 1 pre-download.
  void CancelAll(int mode);
  // One transfer's speed, fed back by the clients' progress callbacks.
  void AddSpeedSample(double bytesPerSecond);
  void ResetStatistics();
  // Any thread: re-applies the cap of `mode` from the settings; the running
  // transfers take it at the next ProcessTransfers.
  void ApplySpeedLimit(int mode);

  int64_t totalBytes() const { return totalBytes_.load(std::memory_order_relaxed); }
  void SetTotalBytes(int64_t bytes) { totalBytes_.store(bytes, std::memory_order_relaxed); }
  int64_t doneBytes() const { return doneBytes_.load(std::memory_order_relaxed); }
  bool paused() const { return paused_; }
  int mode() const { return mode_; }
  const SpeedStatistics& statistics() const { return stats_; }
  const std::string& currentFile() const { return currentFile_; }

  // ---- synchronous requests (block the caller) ----------------------------

  // GET (or POST `body`) of a JSON document; only HTTP 200 with a body that
  // parses as JSON counts. `urlPath` goes into the URL as given (it may
  // carry a query): release paths in it must be encoded by the caller
  // (EncodeUrlPath). False only when there is no base URL.
  bool DownloadMemory(const std::string& urlPath, const std::string& body,
                      MemoryDoneCallback done, int user);
  // Whether the remote file at the release path `urlPath` (encoded by the
  // engine) exists (first byte requested). A 404 ends at once
  // with exists false. False, without a callback, when there is no base URL.
  bool ProbeFile(const std::string& urlPath, const std::string& body, ProbeDoneCallback done,
                 int user);

  // ---- reports -------------------------------------------------------------

  void SetReportHooks(DownloadReportHooks hooks) { reportHooks_ = std::move(hooks); }
  // Launcher report with the run's average speed and size (only while a
  // speed is known).
  void ReportSpeed(const std::string& action);
  // Launcher detail report and click event with the run's statistics; also
  // stores them in the install log.
  void ReportDownloadEvent(const std::string& step, const std::string& event, bool onlyIfMoving);
  // Sends at once, or queues for SendNextQueuedReport.
  void SendReport(const std::string& body, const std::string& url, bool now);
  // Sends the oldest queued report of the first endpoint (in URL order) that
  // has one.
  void SendNextQueuedReport();
  // One synchronous request: POST of the JSON body, or GET with the body as
  // query string for the attribution callback endpoint.
  void PostReportNow(const std::string& body, const std::string& url);
  size_t QueuedReportCount() const;
  const std::string& trackUrl() const { return trackUrl_; }
  const std::string& callbackUrl() const { return callbackUrl_; }
  // Replaces the built-in attribution endpoint (tests, private deployments).
  void SetCallbackUrl(std::string url) { callbackUrl_ = std::move(url); }
  const std::string& reportResponse() const { return reportResponse_; }

  // ---- diagnostics -----------------------------------------------------------

  void AppendTrace(const std::string& line) const { trace_.Append(line); }
  const std::string& tracePath() const { return trace_.path(); }
  size_t pendingTaskCount() const { return pendingTasks_.size(); }
  size_t activeTaskCount() const { return activeTasks_.size(); }
  size_t verifyingTaskCount() const { return verifyingTasks_.size(); }
  // Outstanding ranges of a file being downloaded, as its resume file will
  // record them.
  std::vector<SegmentRecord> SegmentsOf(const std::string& localPath) const;
  // Waits until every queued resume-file write has reached the disk.
  void FlushResumeWrites();

 private:
  friend struct TransferCallbacks;

  // ---- set-up (http_downloader.cc)
  void AddPooledHandles();
  EasyHandle TakePooledHandle();
  int64_t SpeedLimitFor(int mode) const;
  void PostProgress();
  void AddDoneBytes(int64_t delta);
  uint64_t NowMs() const;
  void Notify(const FileDoneCallback& done, int user, int code, const std::string& urlPath,
              const std::string& message) const;
  // ---- queueing (http_downloader.cc)
  // What every range of one DownloadFile call carries.
  struct TaskOrigin {
    std::string urlPath;
    FileDoneCallback done;
    ProgressCallback progress;
    int user = 0;
    int retryCount = 0;
    int hostIndex = 0;
  };
  enum class ResumeOutcome { kNone, kIgnored, kResumed };
  void CreateEmptyFile(const std::string& localPath);
  ResumeOutcome TryResume(const std::shared_ptr<FileEntry>& entry, const TaskOrigin& origin);
  void QueueTask(const std::shared_ptr<FileEntry>& entry, const SegmentRecord& range,
                 const TaskOrigin& origin);
  void DropFileEntry(const std::string& localPath);
  bool IsCurrentEntry(const FileEntry& entry) const;

  // ---- pump (transfer_pump.cc)
  void ApplyPendingSpeedLimit();
  void StartQueuedTasks();
  bool StartTask(DownloadTask& task, std::string* error);
  void ConfigureTransfer(DownloadTask& task, CURL* handle);
  bool CollectFinishedTransfers();
  void OnTransferDone(CURL* handle, CURLcode result);
  void RetryOrFail(std::unique_ptr<DownloadTask> task, CURLcode result, long status);
  void RetryOrIncomplete(std::unique_ptr<DownloadTask> task);
  enum class SegmentCheck { kIncomplete, kWaiting, kVerifying };
  SegmentCheck CheckSegment(DownloadTask& task);
  void TraceIncomplete(const DownloadTask& task) const;
  bool DeliverVerifiedFiles();
  void RedownloadAfterMd5Error(std::unique_ptr<DownloadTask> task);
  // Closes the task's file and hands its transfer back to the pool.
  void ReleaseTransfer(DownloadTask& task);
  // Releases, deletes the resume file on code 0 with an empty message,
  // notifies when asked (and running), then destroys the task.
  void FinishTask(std::unique_ptr<DownloadTask> task, int code, const std::string& message,
                  bool notify);
  bool AdvanceRetry(DownloadTask& task) const;
  bool IsActive(const DownloadTask* task) const;

  // ---- transfer callbacks (transfer_callbacks.cc)
  size_t OnBodyData(DownloadTask& task, const char* data, size_t bytes);
  bool AcceptResponse(DownloadTask& task);
  void OnHeaderLine(DownloadTask& task, const char* line, size_t length);
  void OnTransferProgress(DownloadTask& task);
  void SaveResumeState(DownloadTask& task);
  void PublishFinalBytes(FileEntry& entry);

  // ---- synchronous requests (memory_request.cc)
  struct SyncResult {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string error;  // exception text, when one ended the attempt
  };
  SyncResult PerformSync(const std::string& url, const std::string& body, std::string* document,
                         bool probe);
  void RegisterSyncHandle(CURL* handle);
  void UnregisterSyncHandle(CURL* handle);

  context::LauncherContext& context_;

  // Declared first so it is destroyed last: the helpers below wake it.
  MultiHandle multi_;
  std::atomic<bool> running_{false};
  bool paused_ = false;
  int retriesPerHost_ = kDefaultRetriesPerHost;
  long transferTimeoutSeconds_ = 240;
  int mode_ = 0;
  std::vector<std::string> gateHosts_;
  std::vector<std::string> cdnHosts_;
  std::vector<std::string> activeHosts_;
  std::deque<std::unique_ptr<DownloadTask>> pendingTasks_;
  std::vector<std::unique_ptr<DownloadTask>> activeTasks_;
  // Whole files whose digest is being computed, in the order they completed.
  std::deque<std::unique_ptr<DownloadTask>> verifyingTasks_;
  mutable std::mutex syncHandlesMutex_;
  std::vector<CURL*> syncHandles_;
  std::vector<EasyHandle> handlePool_;
  std::map<std::string, std::shared_ptr<FileEntry>> fileSegments_;
  std::atomic<int64_t> totalBytes_{0};
  std::atomic<int64_t> doneBytes_{0};
  SpeedStatistics stats_;
  std::string currentFile_;
  uint64_t lastProgressPost_ = 0;
  uint64_t lastEstimate_ = 0;
  uint64_t pumpTick_ = 0;
  TraceLog trace_;
  std::string trackUrl_;
  std::string callbackUrl_;
  std::string reportResponse_;
  std::map<std::string, std::deque<std::string>> pendingReports_;
  DownloadReportHooks reportHooks_;
  TlsTrust tls_;
  // Per-transfer caps of mode 0 and 1 in bytes/s (0: none), and which of
  // them changed since the pump last looked.
  std::atomic<int64_t> speedLimit_[2] = {0, 0};
  std::atomic<unsigned> speedLimitChanged_{0};
  uint64_t nextTaskSerial_ = 1;
  std::unique_ptr<ResumeWriter> resumeWriter_;
  std::unique_ptr<FileHasher> hasher_;
};

}  // namespace kvx::download
