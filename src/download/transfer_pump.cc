// The pump: starting ranges, driving libcurl, collecting finished transfers
// and files, retries.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "base/file_util.h"
#include "base/string_util.h"
#include "base/thread_registry.h"
#include "base/thread_role.h"
#include "download/download_task.h"
#include "download/file_hasher.h"
#include "download/http_downloader.h"
#include "download/request_options.h"
#include "download/resume_file.h"
#include "download/resume_writer.h"
#include "download/url_join.h"

namespace kvx::download {

namespace {

// One pump call drives the transfers for at most this long while data
// flows, so the worker's other duties keep their pace...
constexpr uint64_t kBusyBudgetMs = 10;
// ...and returns after this many waits in a row found nothing to do.
constexpr int kIdleWaits = 3;
// Longest single wait for socket activity, in milliseconds.
constexpr int kWaitMs = 1;

}  // namespace

bool HttpDownloader::HasFileWork() const {
  return !pendingTasks_.empty() || !activeTasks_.empty() || !verifyingTasks_.empty();
}

bool HttpDownloader::HasWork() const { return HasFileWork() || requests_.size() > 0; }

void HttpDownloader::ProcessTransfers(std::chrono::milliseconds idleWait) {
  KVX_CHECK_THREAD(base::kWorkerThreadId);
  if (!running_.load()) return;
  ApplyPendingSpeedLimit();
  pumpTick_ = NowMs();
  if (HasWork()) {
    // libcurl loads with the first transfer, not at start-up: an engine
    // that has had nothing to do has not touched it. Without a multi handle
    // (no libcurl) the transfers fail as they start.
    if (!multi_) OpenMulti();
    DriveTransfers(idleWait);
  }
  if (!running_.load()) return;
  // The last figures of a run always reach the player; within a run they
  // go out at the coalescer's pace.
  if (HasFileWork()) {
    progress_.PostDue(NowMs());
  } else {
    progress_.Flush(NowMs());
  }
}

void HttpDownloader::DriveTransfers(std::chrono::milliseconds idleWait) {
  // Real time, whatever clock the engine is given.
  const auto started = std::chrono::steady_clock::now();
  const auto budget = std::chrono::milliseconds(kBusyBudgetMs);
  bool anyProgress = false;
  int idleWaits = 0;
  while (running_.load()) {
    const bool progressed = PumpStep();
    anyProgress |= progressed;
    if (activeTasks_.empty() && verifyingTasks_.empty() && requests_.runningCount() == 0) return;
    if (std::chrono::steady_clock::now() - started >= budget) return;
    int events = 0;
    const int waitMs = NextWaitMs(idleWaits, anyProgress, idleWait);
    if (curl_multi_poll(multi_.get(), nullptr, 0, waitMs, &events) != CURLM_OK) return;
    if (events > 0 || progressed) {
      idleWaits = 0;
    } else if (++idleWaits >= kIdleWaits) {
      return;
    }
  }
}

bool HttpDownloader::PumpStep() {
  pumpTick_ = NowMs();
  requests_.StartQueued(multi_.get(), config_.timeouts, tls_);
  int stillRunning = 0;
  if (!activeTasks_.empty() || requests_.runningCount() > 0) {
    curl_multi_perform(multi_.get(), &stillRunning);
  }
  bool progressed = CollectFinishedTransfers();
  progressed |= DeliverVerifiedFiles();
  if (running_.load()) progressed |= requests_.DeliverFinished();
  StartQueuedTasks();
  WeighStreams();
  // What the callbacks asked for starts in this step too.
  requests_.StartQueued(multi_.get(), config_.timeouts, tls_);
  return progressed;
}

int HttpDownloader::NextWaitMs(int idleWaits, bool anyProgress,
                               std::chrono::milliseconds idleWait) const {
  // The last short wait of a call that has seen nothing happen becomes the
  // long one, when the caller asked for it.
  const bool lastWait = idleWaits + 1 >= kIdleWaits;
  if (!lastWait || anyProgress || idleWait.count() <= kWaitMs) return kWaitMs;
  return static_cast<int>(idleWait.count());
}

void HttpDownloader::ApplyPendingSpeedLimit() {
  const unsigned changed = speedLimitChanged_.exchange(0);
  if (mode_ != 0 && mode_ != 1) return;
  if ((changed & (1u << mode_)) == 0) return;
  const curl_off_t limit = speedLimit_[mode_].load();
  for (auto& task : activeTasks_) {
    curl_easy_setopt(task->handle.get(), CURLOPT_MAX_RECV_SPEED_LARGE, limit);
  }
  stats_.ClearSamples();
}

void HttpDownloader::StartQueuedTasks() {
  while (running_.load() && !paused_ && !pendingTasks_.empty() &&
         activeTasks_.size() < static_cast<size_t>(kMaxActiveTransfers)) {
    std::unique_ptr<DownloadTask> task = std::move(pendingTasks_.front());
    pendingTasks_.pop_front();
    std::string error;
    if (StartTask(*task, &error)) {
      activeTasks_.push_back(std::move(task));
    } else if (AdvanceRetry(*task)) {
      pendingTasks_.push_back(std::move(task));
    } else {
      FinishTask(std::move(task), TaskEnd::kFailed, kFileStartFailed, error);
    }
  }
}

// Ranges share one HTTP/2 connection per host, and with equal weights the
// server splits it evenly: every range of a large file then advances at
// the same pace, so the file's leading bytes, the only ones its digest can
// take, stay short until the first range ends and the digest falls behind
// the download. With the oldest running range of a file cut into several
// weighted far above the others, bytes arrive nearly in file order and the
// digest keeps pace; the others still use what the first leaves. Whole
// files arrive in order anyway and keep the default weight, so a queue of
// small files sends no priority changes. HTTP/1.1 does not send weights.
void HttpDownloader::WeighStreams() {
  constexpr long kLeadWeight = 256;  // the largest HTTP/2 weight
  constexpr long kOtherWeight = 16;  // the protocol's default
  bool leadGiven = false;
  for (const std::unique_ptr<DownloadTask>& active : activeTasks_) {
    DownloadTask& task = *active;
    const bool lead = !leadGiven && !task.md5.empty() && task.fileSize > kSegmentBytes;
    leadGiven = leadGiven || lead;
    const long weight = lead ? kLeadWeight : kOtherWeight;
    if (task.streamWeight == weight) continue;
    task.streamWeight = weight;
    curl_easy_setopt(task.handle.get(), CURLOPT_STREAM_WEIGHT, weight);
  }
}

bool HttpDownloader::StartTask(DownloadTask& task, std::string* error) {
  try {
    ReleaseTransfer(task);
    int openError = 0;
    task.target =
        platform::File::Open(task.localPath, platform::FileAccess::kReadWrite, &openError);
    const std::string folder = base::ParentFolder(task.localPath);
    if (!task.target.valid() && !folder.empty() && !base::FolderExists(folder)) {
      // The folder is missing (first file in it, or removed meanwhile).
      base::CreateFolderTree(folder);
      task.target =
          platform::File::Open(task.localPath, platform::FileAccess::kReadWrite, &openError);
    }
    if (!task.target.valid()) {
      *error = "open:(" + task.localPath + ") failed,errno:" + std::to_string(openError);
      return false;
    }
    if (!task.hosts.Within(activeHosts_.size())) {
      *error = "no base URL for host index " + std::to_string(task.hosts.hostIndex);
      ReleaseTransfer(task);
      return false;
    }
    FileEntry& entry = *task.file;
    // Saves count from the start of the transfer, not from queueing.
    if (!entry.started) {
      entry.started = true;
      entry.lastSaveTick = pumpTick_;
    }
    if (entry.resumeFilePending && IsCurrentEntry(entry)) {
      entry.resumeFilePending = false;
      entry.resumeFileMayExist = true;
      resumeWriter_->Save(ResumeFilePath(entry.localPath),
                          FormatResumeFile(entry.ranges, entry.md5), {});
    }
    task.handle = TakePooledHandle();
    if (!task.handle) throw std::runtime_error("no transfer handle");
    task.streamWeight = 0;  // a pooled handle keeps the weight of its last range
    ConfigureTransfer(task, task.handle.get());
    if (curl_multi_add_handle(multi_.get(), task.handle.get()) != CURLM_OK) {
      throw std::runtime_error("curl_multi_add_handle failed");
    }
    return true;
  } catch (const std::exception& e) {
    ReleaseTransfer(task);
    *error = e.what();
    AppendTrace("start task failed:" + task.urlPath + ":" + e.what());
    return false;
  }
}

void HttpDownloader::ConfigureTransfer(DownloadTask& task, CURL* handle) {
  HandleSetup setup;
  setup.kind = RequestKind::kFileRange;
  // urlPath is a release path; the callbacks report it as given.
  setup.url = JoinUrl(activeHosts_[task.hosts.hostIndex], EncodeUrlPath(task.urlPath));
  if (config_.tickQuery && config_.tickQuery()) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "?t=%u", static_cast<unsigned>(pumpTick_ % 0x7fffffffu));
    setup.url += suffix;
  }
  setup.task = &task;
  setup.range = std::to_string(task.begin) + "-" + std::to_string(task.end);
  setup.maxRecvSpeed = static_cast<curl_off_t>(speedLimit_[mode_ == 1 ? 1 : 0].load());
  setup.errorBuffer = task.errorBuffer;
  task.errorBuffer[0] = '\0';
  task.attemptBegin = task.begin;
  task.contentRangeStart = -1;
  task.responseChecked = false;
  task.discardBody = false;
  ConfigureHandle(handle, setup, config_.timeouts, tls_);
}

bool HttpDownloader::CollectFinishedTransfers() {
  // Copied out first: a message does not survive the removal of its handle,
  // and the outcomes below remove handles and add new ones.
  std::vector<std::pair<CURL*, CURLcode>> finished;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg == CURLMSG_DONE) {
      finished.emplace_back(message->easy_handle, message->data.result);
    }
  }
  for (const auto& [handle, result] : finished) {
    if (!running_.load()) break;
    if (requests_.TakeFinished(multi_.get(), handle, result)) continue;
    OnTransferDone(handle, result);
  }
  return !finished.empty();
}

void HttpDownloader::OnTransferDone(CURL* handle, CURLcode result) {
  auto it = std::find_if(activeTasks_.begin(), activeTasks_.end(),
                         [handle](const auto& task) { return task->handle.get() == handle; });
  if (it == activeTasks_.end()) {
    AppendTrace("handle task but not found:" + std::to_string(reinterpret_cast<uintptr_t>(handle)));
    return;
  }
  std::unique_ptr<DownloadTask> task = std::move(*it);
  activeTasks_.erase(it);
  const long status = ResponseCode(handle);
  ReleaseTransfer(*task);

  const bool transferFailed = result != CURLE_OK || (status != 200 && status != 206);
  if (transferFailed && !task->Complete()) {
    RetryOrFail(std::move(task), result, status);
    return;
  }
  if (task->md5.empty()) {
    // Without a digest, completeness is all there is to check.
    if (!task->Complete()) {
      TraceIncomplete(*task);
      RetryOrIncomplete(std::move(task));
      return;
    }
    task->file->Remove(task->segmentIndex);
    if (task->file->ranges.empty() && IsCurrentEntry(*task->file)) {
      fileSegments_.erase(task->localPath);
    }
    FinishTask(std::move(task), TaskEnd::kFileComplete);
    return;
  }
  switch (CheckSegment(*task)) {
    case SegmentCheck::kIncomplete:
      RetryOrIncomplete(std::move(task));
      return;
    case SegmentCheck::kWaiting:
      FinishTask(std::move(task), TaskEnd::kRangeComplete);
      return;
    case SegmentCheck::kVerifying:
      verifyingTasks_.push_back(std::move(task));
      return;
  }
}

void HttpDownloader::RetryOrFail(std::unique_ptr<DownloadTask> task, CURLcode result, long status) {
  // A range that arrives slowly (a slow link, or the player's speed cap
  // shared by five ranges) runs into the attempt's time limit although
  // nothing is wrong. Such an attempt moved the range forward: it goes on
  // from there without using up the base URL's attempts.
  if (result == CURLE_OPERATION_TIMEDOUT && task->begin > task->attemptBegin) {
    pendingTasks_.push_back(std::move(task));
    return;
  }
  if (AdvanceRetry(*task)) {
    pendingTasks_.push_back(std::move(task));
    return;
  }
  std::string message = std::to_string(static_cast<int>(result));
  message += ',';
  message += std::to_string(status);
  if (task->errorBuffer[0] != '\0') {
    message += ',';
    message += task->errorBuffer;
  }
  AppendTrace(task->urlPath + ":" + message);
  FinishTask(std::move(task), TaskEnd::kFailed, kFileTransferFailed, message);
}

void HttpDownloader::RetryOrIncomplete(std::unique_ptr<DownloadTask> task) {
  if (AdvanceRetry(*task)) {
    pendingTasks_.push_back(std::move(task));
    return;
  }
  const std::string message =
      "incomplete:" + std::to_string(task->begin) + "-" + std::to_string(task->end);
  FinishTask(std::move(task), TaskEnd::kFailed, kFileIncompleteOrNoHosts, message);
}

void HttpDownloader::TraceIncomplete(const DownloadTask& task) const {
  AppendTrace(task.urlPath + ":" + std::to_string(task.begin) + "<=" + std::to_string(task.end));
}

HttpDownloader::SegmentCheck HttpDownloader::CheckSegment(DownloadTask& task) {
  if (!task.Complete()) {
    TraceIncomplete(task);
    return SegmentCheck::kIncomplete;
  }
  FileEntry& entry = *task.file;
  entry.Remove(task.segmentIndex);
  if (!entry.ranges.empty()) return SegmentCheck::kWaiting;
  // Every range is in: the digest, computed alongside, is finished by the
  // helper and delivered by DeliverVerifiedFiles().
  if (!entry.hash) entry.hash = hasher_->Start(entry.localPath, entry.size, entry.size);
  hasher_->Publish(entry.hash, entry.size);
  return SegmentCheck::kVerifying;
}

bool HttpDownloader::DeliverVerifiedFiles() {
  bool any = false;
  // In the order the files completed, so callbacks keep that order.
  while (running_.load() && !verifyingTasks_.empty()) {
    const HashJob& job = *verifyingTasks_.front()->file->hash;
    if (!job.finished() && !job.cancelled()) break;
    std::unique_ptr<DownloadTask> task = std::move(verifyingTasks_.front());
    verifyingTasks_.pop_front();
    any = true;
    if (job.cancelled()) {
      // A newer download of the same file took over; it reports instead.
      FinishTask(std::move(task), TaskEnd::kSuperseded);
      continue;
    }
    const std::string digest = job.digest();
    if (digest == task->md5) {
      if (IsCurrentEntry(*task->file)) fileSegments_.erase(task->localPath);
      FinishTask(std::move(task), TaskEnd::kFileComplete);
    } else {
      AppendTrace(task->urlPath + ":" + task->md5 + "!=" + digest);
      RedownloadAfterMd5Error(std::move(task));
    }
  }
  return any;
}

void HttpDownloader::RedownloadAfterMd5Error(std::unique_ptr<DownloadTask> task) {
  if (!AdvanceRetry(*task)) {
    FinishTask(std::move(task), TaskEnd::kFailed, kFileDigestMismatch, "check md5 error");
    return;
  }
  base::RemoveFile(task->localPath);
  if (task->file->resumeFileMayExist) resumeWriter_->Remove(ResumeFilePath(task->localPath));
  DownloadFile(task->urlPath, task->localPath, task->md5, task->fileSize, task->done,
               task->progress, task->user, task->hosts.retryCount, task->hosts.hostIndex);
  AddDoneBytes(-task->fileSize);
  OfferProgress();
  FinishTask(std::move(task), TaskEnd::kSuperseded);
}

void HttpDownloader::ReleaseTransfer(DownloadTask& task) {
  task.target.Close();
  if (task.handle) {
    curl_multi_remove_handle(multi_.get(), task.handle.get());
    handlePool_.push_back(std::move(task.handle));
  }
}

void HttpDownloader::FinishTask(std::unique_ptr<DownloadTask> task, TaskEnd end, int code,
                                const std::string& message) {
  ReleaseTransfer(*task);
  switch (end) {
    case TaskEnd::kFileComplete:
      // Before the callback: it may queue the same file again, and the new
      // resume file must not be deleted by this old outcome.
      if (task->file->resumeFileMayExist) resumeWriter_->Remove(ResumeFilePath(task->localPath));
      Notify(task->done, task->user, kFileOk, task->urlPath, "");
      return;
    case TaskEnd::kFailed:
      Notify(task->done, task->user, code, task->urlPath, message);
      return;
    case TaskEnd::kRangeComplete:
    case TaskEnd::kSuperseded:
      return;
  }
}

bool HttpDownloader::AdvanceRetry(DownloadTask& task) const {
  return task.hosts.Advance(config_.retriesPerHost, activeHosts_.size());
}

bool HttpDownloader::IsActive(const DownloadTask* task) const {
  for (const auto& active : activeTasks_) {
    if (active.get() == task) return true;
  }
  return false;
}

}  // namespace kvx::download
