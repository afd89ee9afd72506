// HttpDownloader: the launcher's one HTTP client.
//
// File downloads: a file of known size (and usually known MD5) is fetched
// from a list of base URLs into a local path, cut into ranges of at most
// 32 MiB with up to five in flight, resumable across restarts through a
// resume file beside the target, speed-limited by the player's settings,
// verified by MD5 and retried on the same and then the next base URL.
// Small requests (DownloadMemory, ProbeFile, and single requests such as
// telemetry reports through StartRequest) run on the same multi handle,
// beside the file transfers and outside their limit of five.
//
// Threads: everything runs on the worker thread (every transfer is driven
// only by ProcessTransfers, from the worker's tick) except StopRunning(),
// Wakeup() and ApplySpeedLimit(), which any thread may call. No engine state
// is shared with another thread: a speed change is handed over through
// atomics and applied by the next ProcessTransfers; the digest and
// resume-file helpers own their own state.
//
// Callbacks run on the worker, always from ProcessTransfers (except the
// immediate answers for an empty host list or an empty file). Done callbacks
// may queue new downloads and requests or cancel. Progress callbacks are
// called from inside libcurl and may only take note (AddSpeedSample).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/curl_util.h"
#include "download/download_types.h"
#include "download/downloader_config.h"
#include "download/host_cursor.h"
#include "download/http_request.h"
#include "download/progress_coalescer.h"
#include "download/progress_sink.h"
#include "download/request_runner.h"
#include "download/segment_plan.h"
#include "download/speed_statistics.h"
#include "download/tls_trust.h"
#include "download/trace_log.h"

namespace kvx::download {

struct DownloadTask;
struct FileEntry;
class FileHasher;
class ResumeWriter;

class HttpDownloader {
 public:
  static constexpr int kMaxActiveTransfers = 5;
  static constexpr int kDefaultRetriesPerHost = 3;

  HttpDownloader();
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // ---- life cycle ------------------------------------------------------

  // Where speed, progress and pause changes go (none: they are dropped).
  // Set before InitDownloader.
  void SetProgressSink(std::shared_ptr<ProgressSink> sink) { progress_.SetSink(std::move(sink)); }
  // Worker start-up: takes the configuration, builds the trust store and
  // transfer handles, and starts an empty "dltrace.log" in the save folder.
  // Sets `running`.
  void InitDownloader(DownloaderConfig config);
  // Worker shut-down: clears `running`, cancels everything, releases the
  // transfer handles and waits for queued resume-file writes.
  void Shutdown();
  // Any thread: from now on no callback is made, no task starts and
  // transfers abort at their next block.
  void StopRunning() { running_.store(false); }
  bool running() const { return running_.load(); }

  // ---- base URLs ---------------------------------------------------------

  // The configured "DlcURLs" when there are any, else `hosts`.
  void SetCdnHosts(const std::vector<std::string>& hosts);
  const std::vector<std::string>& gateHosts() const { return config_.gateHosts; }
  const std::vector<std::string>& cdnHosts() const { return cdnHosts_; }
  // The list every request and task uses.
  void SetActiveHosts(std::vector<std::string> hosts) { activeHosts_ = std::move(hosts); }
  int retriesPerHost() const { return config_.retriesPerHost; }

  // ---- file downloads ------------------------------------------------------

  // Queues the download of the release path `urlPath` (relative to the base
  // URLs, percent-encoded by the engine when the URL is built) into
  // `localPath`. `md5` may be empty. Sizes are 64-bit; a size <= 0 creates
  // an empty file. The outcome reaches `done` (codes in download_types.h).
  void DownloadFile(const std::string& urlPath, const std::string& localPath,
                    const std::string& md5, int64_t size, FileDoneCallback done,
                    ProgressCallback progress, int user, int retryCount = 0, int hostIndex = 0);
  // The pump, once per worker tick: drives the transfers for a few
  // milliseconds, collects finished ones, delivers verified files and
  // finished requests, and starts queued ranges (never more than five in
  // flight). With `idleWait`, a call in which nothing happens blocks up to
  // that long for socket activity, a finished digest or Wakeup().
  void ProcessTransfers(std::chrono::milliseconds idleWait = std::chrono::milliseconds(0));
  // Any thread: ends a ProcessTransfers wait early.
  void Wakeup();
  // Pauses or resumes every file transfer (posted to the worker by the UI).
  void TogglePause();
  // Drops every file task without a callback; resume files stay. Requests
  // go on. `mode` selects the speed limit from now on: 0 game download,
  // 1 pre-download.
  void CancelAll(int mode);
  // One transfer's speed, fed back by the clients' progress callbacks.
  void AddSpeedSample(double bytesPerSecond);
  void ResetStatistics();
  // Any thread: re-reads the cap of `mode`; the running transfers take it
  // at the next ProcessTransfers.
  void ApplySpeedLimit(int mode);

  int64_t totalBytes() const { return totalBytes_.load(std::memory_order_relaxed); }
  void SetTotalBytes(int64_t bytes) { totalBytes_.store(bytes, std::memory_order_relaxed); }
  int64_t doneBytes() const { return doneBytes_.load(std::memory_order_relaxed); }
  bool paused() const { return paused_; }
  int mode() const { return mode_; }
  const SpeedStatistics& statistics() const { return stats_; }
  const std::string& currentFile() const { return currentFile_; }

  // ---- requests ---------------------------------------------------------------

  // GET (or POST `body`) of a JSON document; only HTTP 200 with a body that
  // parses as JSON counts. Each base URL is tried retriesPerHost() times.
  // The outcome reaches `done` from a later ProcessTransfers. `urlPath` goes
  // into the URL as given (it may carry a query): release paths in it must
  // be encoded by the caller (EncodeUrlPath). False only when there is no
  // base URL (`done` is then called at once with -1).
  bool DownloadMemory(const std::string& urlPath, const std::string& body, MemoryDoneCallback done,
                      int user);
  // Whether the remote file at the release path `urlPath` (encoded by the
  // engine) exists (first byte requested). A 404 ends at once with exists
  // false. Like DownloadMemory, but false without a callback when there is
  // no base URL.
  bool ProbeFile(const std::string& urlPath, const std::string& body, ProbeDoneCallback done,
                 int user);
  // One request to an absolute URL, one attempt; the response reaches
  // `done` from a later ProcessTransfers (not at all once stopped).
  void StartRequest(HttpRequest request, RequestDoneCallback done);

  // ---- reports -------------------------------------------------------------

  void SetReportHooks(DownloadReportHooks hooks) { reportHooks_ = std::move(hooks); }
  // Launcher report with the run's average speed and size (only while a
  // speed is known).
  void ReportSpeed(const std::string& action);
  // Launcher detail report and click event with the run's statistics; also
  // stores them in the install log.
  void ReportDownloadEvent(const std::string& step, const std::string& event, bool onlyIfMoving);

  // ---- diagnostics -----------------------------------------------------------

  void AppendTrace(const std::string& line) const { trace_.Append(line); }
  const std::string& tracePath() const { return trace_.path(); }
  size_t pendingTaskCount() const { return pendingTasks_.size(); }
  size_t activeTaskCount() const { return activeTasks_.size(); }
  size_t verifyingTaskCount() const { return verifyingTasks_.size(); }
  // Whether file tasks or requests are waiting for the pump.
  bool HasWork() const;
  // Waits until every queued resume-file write has reached the disk.
  void FlushResumeWrites();

 private:
  friend struct TransferCallbacks;

  // ---- set-up (http_downloader.cc)
  // Creates multi_ on the worker; it stays null when libcurl gives none.
  void OpenMulti();
  EasyHandle TakePooledHandle();
  int64_t SpeedCapOf(int mode) const;
  void OfferProgress();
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
    HostCursor hosts;
  };
  enum class ResumeOutcome { kNone, kIgnored, kResumed };
  void CreateEmptyFile(const std::string& localPath);
  ResumeOutcome TryResume(const std::shared_ptr<FileEntry>& entry, const TaskOrigin& origin);
  void QueueTask(const std::shared_ptr<FileEntry>& entry, const SegmentRecord& range,
                 const TaskOrigin& origin);
  void DropFileEntry(const std::string& localPath);
  bool IsCurrentEntry(const FileEntry& entry) const;

  // ---- pump (transfer_pump.cc)
  bool HasFileWork() const;
  // Drives transfers and requests until the time budget is spent or the
  // sockets stay quiet.
  void DriveTransfers(std::chrono::milliseconds idleWait);
  // One round: perform, collect, deliver, start. Whether anything finished.
  bool PumpStep();
  int NextWaitMs(int idleWaits, bool anyProgress, std::chrono::milliseconds idleWait) const;
  void ApplyPendingSpeedLimit();
  void StartQueuedTasks();
  // Gives the oldest running range of a file cut into several ranges most
  // of a shared HTTP/2 connection.
  void WeighStreams();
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
  // How a task leaves the engine.
  enum class TaskEnd {
    kFileComplete,   // the whole file is in (and verified): code 0 to the client
    kFailed,         // the file failed: a negative code and its message
    kRangeComplete,  // other ranges of the file remain: nothing to tell
    kSuperseded,     // a newer download of the file took over: nothing to tell
  };
  // Releases the task, removes the resume file of a complete file and
  // notifies the client (when running) of a complete or failed file.
  void FinishTask(std::unique_ptr<DownloadTask> task, TaskEnd end, int code = kFileOk,
                  const std::string& message = std::string());
  bool AdvanceRetry(DownloadTask& task) const;
  bool IsActive(const DownloadTask* task) const;

  // ---- transfer callbacks (transfer_callbacks.cc)
  size_t OnBodyData(DownloadTask& task, const char* data, size_t bytes);
  bool AcceptResponse(DownloadTask& task);
  void OnHeaderLine(DownloadTask& task, const char* line, size_t length);
  void OnTransferProgress(DownloadTask& task);
  void SaveResumeState(DownloadTask& task);
  void PublishFinalBytes(FileEntry& entry);

  // ---- requests over the host list (memory_request.cc)
  struct HostedRequest;
  std::shared_ptr<HostedRequest> NewHostedRequest(RequestKind kind, const std::string& urlPath,
                                                  const std::string& body, int user) const;
  void StartAttempt(std::shared_ptr<HostedRequest> hosted);
  void OnAttemptDone(std::shared_ptr<HostedRequest> hosted, HttpResponse response);

  // Declared first so it is destroyed last: the helpers below wake it.
  // Made by the first pump that has work, which loads libcurl (OpenMulti).
  MultiHandle multi_;
  // multi_ for the threads that wake the pump; null until it exists.
  std::atomic<CURLM*> wakeTarget_{nullptr};
  DownloaderConfig config_;
  std::atomic<bool> running_{false};
  bool paused_ = false;
  int mode_ = 0;
  std::vector<std::string> cdnHosts_;
  std::vector<std::string> activeHosts_;
  std::deque<std::unique_ptr<DownloadTask>> pendingTasks_;
  std::vector<std::unique_ptr<DownloadTask>> activeTasks_;
  // Whole files whose digest is being computed, in the order they completed.
  std::deque<std::unique_ptr<DownloadTask>> verifyingTasks_;
  RequestRunner requests_;
  std::vector<EasyHandle> handlePool_;
  std::map<std::string, std::shared_ptr<FileEntry>> fileSegments_;
  std::atomic<int64_t> totalBytes_{0};
  std::atomic<int64_t> doneBytes_{0};
  SpeedStatistics stats_;
  std::string currentFile_;
  ProgressCoalescer progress_;
  uint64_t lastEstimate_ = 0;
  uint64_t pumpTick_ = 0;
  TraceLog trace_;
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
