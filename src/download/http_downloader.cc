/*
 * Turns file requests into byte-range transfers and controls the engine's life, pauses,
 * cancellation and statistics. DownloadFile settles a file at once when it is empty, invalid or
 * already correct; otherwise it builds one FileEntry, filed in fileSegments_ by local path, and
 * puts one DownloadTask per range into pendingTasks_. Entry and tasks share ownership, so a
 * replaced entry lives on while its tasks do. InitDownloader must come first: it creates the
 * hasher and resume writer and sets running_, without which Notify delivers nothing.
 * ApplySpeedLimit may come from other threads, so it passes its change through atomics and wakes
 * the pump.
 */
#include "download/http_downloader.h"

#include <algorithm>
#include <chrono>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/thread_role.h"
#include "download/download_task.h"
#include "download/file_hasher.h"
#include "download/resume_file.h"
#include "download/resume_writer.h"
#include "patch/md5.h"
#include "platform/file/file.h"
#include "platform/platform.h"

namespace kvx::download {

namespace {

// Transfer handles are created this many at a time.
constexpr int kPoolGrowth = 5;

constexpr const char* kTraceFileName = "dltrace.log";

// Cuts a file that is longer than the download down to its size: bytes past
// the end would otherwise survive the download and spoil the file, since the
// digest covers only the first `size` bytes. A file that cannot be cut is
// removed instead; false then, as its content is gone.
bool TrimToSize(const std::string& path, int64_t size) {
  if (base::FileSize(path) <= size || platform::TruncateFile(path, size)) return true;
  base::RemoveFile(path);
  return false;
}

}  // namespace

HttpDownloader::HttpDownloader() = default;

HttpDownloader::~HttpDownloader() {
  // Cleared first so that Notify drops completions during the teardown. Transfers and requests are
  // cancelled while multi_ still exists, since they may have handles attached to it.
  running_.store(false);
  CancelAll(0);
  requests_.CancelAll(multi_.get());
  // The helpers first: the hasher may still wake the multi handle.
  hasher_.reset();
  resumeWriter_.reset();
  handlePool_.clear();
}

uint64_t HttpDownloader::NowMs() const {
  if (config_.nowMs) return config_.nowMs();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void HttpDownloader::InitDownloader(DownloaderConfig config) {
  config_ = std::move(config);
  running_.store(true);
  paused_ = false;
  mode_ = 0;
  totalBytes_.store(0);
  doneBytes_.store(0);
  pumpTick_ = 0;
  progress_.Reset();
  tls_.Configure(config_.caFile,
                 config_.trustFolder.empty() ? platform::RuntimeFolder() : config_.trustFolder);
  trace_.Reset(base::JoinPath(config_.saveFolder, kTraceFileName));
  speedLimit_[0].store(SpeedCapOf(0));
  speedLimit_[1].store(SpeedCapOf(1));
  if (!resumeWriter_) resumeWriter_ = std::make_unique<ResumeWriter>();
  if (!hasher_) hasher_ = std::make_unique<FileHasher>([this] { Wakeup(); });
}

void HttpDownloader::OpenMulti() {
  EnsureCurlInitialized();
  multi_.reset(curl_multi_init());
  if (!multi_) return;
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  // Published last, with release order, so a thread that loads the pointer in Wakeup sees a fully
  // set up multi handle. When curl_multi_init fails, this point is not reached.
  wakeTarget_.store(multi_.get(), std::memory_order_release);
}

void HttpDownloader::Shutdown() {
  running_.store(false);
  CancelAll(0);
  requests_.CancelAll(multi_.get());
  handlePool_.clear();
  if (resumeWriter_) resumeWriter_->SettleAll();
}

void HttpDownloader::Wakeup() {
  // Before the first transfer there is no pump waiting to be woken.
  if (CURLM* multi = wakeTarget_.load(std::memory_order_acquire)) curl_multi_wakeup(multi);
}

void HttpDownloader::StartRequest(HttpRequest request, RequestDoneCallback done) {
  KVX_CHECK_THREAD(base::kWorkerThreadId);
  requests_.Submit(std::move(request), std::move(done));
  // A pump that waits for activity takes the new request at once.
  Wakeup();
}

void HttpDownloader::SetCdnHosts(const std::vector<std::string>& hosts) {
  cdnHosts_ = config_.dlcUrls.empty() ? hosts : config_.dlcUrls;
}

int64_t HttpDownloader::SpeedCapOf(int mode) const {
  return config_.speedCap ? config_.speedCap(mode) : 0;
}

void HttpDownloader::ApplySpeedLimit(int mode) {
  if (mode != 0 && mode != 1) return;
  speedLimit_[mode].store(SpeedCapOf(mode));
  // The bit is set after the cap is stored, so a thread that sees it also reads the new cap. Mode
  // 0 sets the value 1 and mode 1 sets 2, so both changes can be pending together.
  speedLimitChanged_.fetch_or(1u << mode);
  Wakeup();
}

EasyHandle HttpDownloader::TakePooledHandle() {
  if (handlePool_.empty()) {
    for (int i = 0; i < kPoolGrowth; ++i) {
      EasyHandle handle(curl_easy_init());
      // A partly filled pool is enough: if the third creation fails, two handles remain, one for
      // this caller and one for the next. Null comes back only when not even one could be made.
      if (!handle) break;
      handlePool_.push_back(std::move(handle));
    }
  }
  if (handlePool_.empty()) return nullptr;
  EasyHandle handle = std::move(handlePool_.back());
  handlePool_.pop_back();
  return handle;
}

void HttpDownloader::Notify(const FileDoneCallback& done, int user, int code,
                            const std::string& urlPath, const std::string& message) const {
  if (done && running_.load()) done(user, code, urlPath, message);
}

// The load and the store are separate steps, so adding must stay on one thread while others may
// read. The total stops at zero: 100 done bytes and a delta of -150 leave 0.
void HttpDownloader::AddDoneBytes(int64_t delta) {
  int64_t current = doneBytes_.load(std::memory_order_relaxed);
  doneBytes_.store(std::max<int64_t>(current + delta, 0), std::memory_order_relaxed);
}

void HttpDownloader::OfferProgress() {
  if (!paused_) progress_.Progress(totalBytes(), doneBytes(), pumpTick_);
}

// ---- queueing ---------------------------------------------------------------

void HttpDownloader::DownloadFile(const std::string& urlPath, const std::string& localPath,
                                  const std::string& md5, int64_t size, FileDoneCallback done,
                                  ProgressCallback progress, int user, int retryCount,
                                  int hostIndex) {
  if (!hasher_) return;  // InitDownloader() has not run
  const TaskOrigin origin{urlPath, std::move(done), std::move(progress), user,
                          HostCursor{retryCount, hostIndex}};
  if (activeHosts_.empty()) {
    Notify(origin.done, user, kFileIncompleteOrNoHosts, urlPath, "DownloadFile URL is empty");
    return;
  }
  if (size <= 0) {
    CreateEmptyFile(localPath);
    Notify(origin.done, user, kFileOk, urlPath, "");
    return;
  }
  if (SegmentCount(size) == 0) {
    // No range plan: nothing would ever finish, so the file fails now.
    AppendTrace("invalid size:" + urlPath + ":" + std::to_string(size));
    Notify(origin.done, user, kFileStartFailed, urlPath, "invalid size " + std::to_string(size));
    return;
  }
  // An earlier download of the same path loses its entry and digest here, but its queued tasks
  // stay. IsCurrentEntry then returns false for the entry they hold.
  DropFileEntry(localPath);
  auto entry = std::make_shared<FileEntry>();
  entry->localPath = localPath;
  entry->md5 = md5;
  entry->size = size;

  if (md5.empty()) {
    // Nothing to check a resumed file against: always from the start. A
    // resume file left by an earlier run goes when this one succeeds.
    entry->resumeFileMayExist = base::FileExists(ResumeFilePath(localPath));
    TrimToSize(localPath, size);
    // One range with index 0 covers the file, and its end is inclusive: 10 bytes run from 0 to 9.
    // No hash job is started, so entry->hash stays null.
    QueueTask(entry, {0, 0, size - 1}, origin);
    fileSegments_[localPath] = entry;
    return;
  }
  const ResumeOutcome resumed = TryResume(entry, origin);
  if (resumed == ResumeOutcome::kResumed) return;
  std::string digest;
  int64_t digested = 0;
  if (base::FileExists(localPath) && patch::FileMatchesMd5(localPath, md5, &digest, &digested)) {
    AddDoneBytes(digested);
    Notify(origin.done, user, kFileOk, urlPath, "");
    return;
  }
  TrimToSize(localPath, size);
  // QueueTask also appends each range to entry->ranges, so this loop has to run before the range
  // count is taken below.
  for (const SegmentRecord& range : SplitIntoSegments(size)) QueueTask(entry, range, origin);
  fileSegments_[localPath] = entry;
  // Written when the first range starts: before that there is nothing to
  // resume. A single range needs none until it has progress to record,
  // unless an unreadable resume file is there to be replaced.
  entry->resumeFilePending = entry->ranges.size() > 1 || resumed == ResumeOutcome::kIgnored;
  entry->hash = hasher_->Start(localPath, size, 0);
}

void HttpDownloader::CreateEmptyFile(const std::string& localPath) {
  if (platform::File::Open(localPath, platform::FileAccess::kRead).valid()) return;
  base::CreateFolderTree(base::ParentFolder(localPath));
  base::WriteWholeFile(localPath, std::string());
}

// kResumed means the tasks are queued and the hash job exists, so the caller is done. kNone and
// kIgnored both send it on to the full path, but kIgnored leaves the old resume file in place, and
// the caller then marks it for replacement.
HttpDownloader::ResumeOutcome HttpDownloader::TryResume(const std::shared_ptr<FileEntry>& entry,
                                                        const TaskOrigin& origin) {
  const std::string resumePath = ResumeFilePath(entry->localPath);
  resumeWriter_->Settle(resumePath);
  std::string text;
  if (!base::ReadWholeFile(resumePath, &text)) return ResumeOutcome::kNone;
  entry->resumeFileMayExist = true;
  std::vector<SegmentRecord> ranges;
  switch (ParseResumeFile(text, entry->md5, entry->size, &ranges)) {
    case ResumeVerdict::kIgnore:
      return ResumeOutcome::kIgnored;
    case ResumeVerdict::kDiscard:
      base::RemoveFile(entry->localPath);
      base::RemoveFile(resumePath);
      entry->resumeFileMayExist = false;
      return ResumeOutcome::kNone;
    case ResumeVerdict::kResume:
      break;
  }
  if (!TrimToSize(entry->localPath, entry->size)) {
    // Nothing left to resume: the download starts over.
    base::RemoveFile(resumePath);
    entry->resumeFileMayExist = false;
    return ResumeOutcome::kNone;
  }
  int64_t missing = 0;
  for (const SegmentRecord& range : ranges) {
    QueueTask(entry, range, origin);
    missing += range.Remaining();
  }
  // What the ranges do not miss is already on disk: a size of 100 with 20 and 30 bytes remaining
  // adds 50.
  AddDoneBytes(entry->size - missing);
  fileSegments_[entry->localPath] = entry;
  // FinalBytes must be asked after the loop has filled entry->ranges: with no ranges it returns
  // the whole size, and the hasher would digest bytes that have not arrived. Incomplete ranges at
  // 40 and 70 let it read the first 40 bytes at once.
  entry->hash = hasher_->Start(entry->localPath, entry->size, entry->FinalBytes());
  return ResumeOutcome::kResumed;
}

void HttpDownloader::QueueTask(const std::shared_ptr<FileEntry>& entry, const SegmentRecord& range,
                               const TaskOrigin& origin) {
  auto task = std::make_unique<DownloadTask>();
  task->urlPath = origin.urlPath;
  task->localPath = entry->localPath;
  task->md5 = entry->md5;
  task->hosts = origin.hosts;
  task->user = origin.user;
  task->segmentIndex = range.index;
  task->begin = range.begin;
  task->end = range.end;
  task->fileSize = entry->size;
  task->done = origin.done;
  task->progress = origin.progress;
  task->engine = this;
  task->serial = nextTaskSerial_++;
  task->file = entry;
  // The range is now held twice: in the task's begin and end for the transfer, and in this record
  // for the resume file and FinalBytes. Progress has to reach both.
  entry->ranges.push_back(range);
  pendingTasks_.push_back(std::move(task));
}

void HttpDownloader::DropFileEntry(const std::string& localPath) {
  auto it = fileSegments_.find(localPath);
  if (it == fileSegments_.end()) return;
  if (it->second->hash) hasher_->Cancel(*it->second->hash);
  fileSegments_.erase(it);
}

bool HttpDownloader::IsCurrentEntry(const FileEntry& entry) const {
  auto it = fileSegments_.find(entry.localPath);
  // Compares addresses, not paths: after a second DownloadFile for the same path, the old tasks
  // hold a different entry under the same name.
  return it != fileSegments_.end() && it->second.get() == &entry;
}

void HttpDownloader::FlushResumeWrites() {
  if (resumeWriter_) resumeWriter_->SettleAll();
}

// ---- pause, cancel, statistics -----------------------------------------------

void HttpDownloader::TogglePause() {
  KVX_CHECK_THREAD(base::kWorkerThreadId);
  if (paused_) {
    paused_ = false;
    // libcurl may hand over held-back data before this call returns, so paused_ has to be false
    // already.
    for (auto& task : activeTasks_) curl_easy_pause(task->handle.get(), CURLPAUSE_CONT);
    // Restarts the clock behind the averages, so the paused time does not lower the speed reported
    // later.
    ResetStatistics();
    if (reportHooks_.launcherDetail) reportHooks_.launcherDetail("16", "", "", "");
    if (reportHooks_.clickEvent) {
      reportHooks_.clickEvent("click_launch_continue_download_game", "", "", "");
    }
    progress_.Paused(false, NowMs());
    return;
  }
  paused_ = true;
  for (auto& task : activeTasks_) curl_easy_pause(task->handle.get(), CURLPAUSE_ALL);
  progress_.Paused(true, NowMs());
  // Both reports are skipped when the current speed is zero, so pausing a stalled download informs
  // only the progress sink.
  ReportSpeed("pause");
  ReportDownloadEvent("15", "click_launch_pause_game", true);
}

void HttpDownloader::CancelAll(int mode) {
  // Taken out of the lists first: nothing below calls back, but a list must
  // never be walked while it changes.
  auto active = std::move(activeTasks_);
  auto pending = std::move(pendingTasks_);
  auto verifying = std::move(verifyingTasks_);
  // A moved-from container need not be empty, so each list is cleared explicitly.
  activeTasks_.clear();
  pendingTasks_.clear();
  verifyingTasks_.clear();
  for (auto& task : active) ReleaseTransfer(*task);
  for (auto& [path, entry] : fileSegments_) {
    if (entry->hash && hasher_) hasher_->Cancel(*entry->hash);
  }
  fileSegments_.clear();
  paused_ = false;
  totalBytes_.store(0);
  doneBytes_.store(0);
  stats_.ClearSamples();
  progress_.Reset();
  lastEstimate_ = 0;
  ResetStatistics();
  mode_ = mode;
}

void HttpDownloader::ResetStatistics() { stats_.Reset(NowMs()); }

void HttpDownloader::AddSpeedSample(double bytesPerSecond) {
  stats_.AddSample(bytesPerSecond);
  // Each sample is kept, but an estimate goes out at most once per 1000 ms of pump time: after one
  // at tick 5000, tick 5999 returns here and tick 6000 passes.
  if (paused_ || pumpTick_ - lastEstimate_ < 1000) return;
  lastEstimate_ = pumpTick_;
  int64_t remaining = 0;
  const int64_t estimate = stats_.Estimate(static_cast<int>(activeTasks_.size()), totalBytes(),
                                           doneBytes(), currentFile_, &remaining);
  progress_.Speed(remaining, estimate, pumpTick_);
}

}  // namespace kvx::download
