#include "download/file_hasher.h"

#include <algorithm>

namespace kvx::download {

namespace {

// Bytes read per step: small enough to stay in the processor's cache
// between the copy out of the page cache and the digest.
constexpr int64_t kChunkBytes = 256 << 10;
// New final bytes that wake the helper while a file is still arriving.
constexpr int64_t kWakeBytes = 1 << 20;

}  // namespace

HashJob::~HashJob() = default;

FileHasher::FileHasher(std::function<void()> onFinished)
    : onFinished_(std::move(onFinished)), thread_([this] { Run(); }) {}

FileHasher::~FileHasher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::shared_ptr<HashJob> FileHasher::Start(const std::string& path, int64_t size,
                                           int64_t finalBytes) {
  auto job = std::make_shared<HashJob>(path, size);
  patch::Md5Init(&job->md5_);
  job->final_.store(finalBytes, std::memory_order_release);
  job->announced_ = finalBytes;
  if (finalBytes > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      EnqueueLocked(job);
    }
    wake_.notify_one();
  }
  return job;
}

void FileHasher::Publish(const std::shared_ptr<HashJob>& job, int64_t finalBytes) {
  job->final_.store(finalBytes, std::memory_order_release);
  if (finalBytes < job->size_ && finalBytes - job->announced_ < kWakeBytes) return;
  job->announced_ = finalBytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->queued_) return;
    EnqueueLocked(job);
  }
  wake_.notify_one();
}

void FileHasher::Cancel(HashJob& job) { job.cancelled_.store(true, std::memory_order_release); }

void FileHasher::EnqueueLocked(const std::shared_ptr<HashJob>& job) {
  if (job->queued_ || job->finished() || job->cancelled_.load(std::memory_order_acquire)) return;
  job->queued_ = true;
  ready_.push_back(job);
}

void FileHasher::Run() {
  std::string buffer(kChunkBytes, '\0');
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !ready_.empty(); });
    if (stop_) return;
    std::shared_ptr<HashJob> job = std::move(ready_.front());
    ready_.pop_front();
    // Cleared before the work, so data published meanwhile queues it again.
    job->queued_ = false;
    lock.unlock();
    const bool done = Work(*job, buffer);
    if (done && onFinished_) onFinished_();
    lock.lock();
    if (!done && job->final_.load(std::memory_order_acquire) > job->hashed_) EnqueueLocked(job);
  }
}

bool FileHasher::Work(HashJob& job, std::string& buffer) {
  if (job.cancelled_.load(std::memory_order_acquire) || job.finished()) return false;
  if (!job.file_.valid()) {
    job.file_ = platform::File::Open(job.path_, platform::FileAccess::kRead);
    if (!job.file_.valid()) {
      Finish(job, buffer);  // a file that cannot be read has no matching digest
      return true;
    }
  }
  const int64_t available = std::min(job.final_.load(std::memory_order_acquire), job.size_);
  while (job.hashed_ < available) {
    if (job.cancelled_.load(std::memory_order_acquire)) return false;
    const size_t want = static_cast<size_t>(std::min(kChunkBytes, available - job.hashed_));
    const int64_t got = job.file_.ReadAt(job.hashed_, buffer.data(), want);
    if (got <= 0) {
      Finish(job, buffer);  // shorter than it should be: digest what is there
      return true;
    }
    patch::Md5Update(&job.md5_, buffer.data(), static_cast<size_t>(got));
    job.hashed_ += got;
  }
  if (job.hashed_ < job.size_) return false;
  Finish(job, buffer);
  return true;
}

void FileHasher::Finish(HashJob& job, std::string& buffer) {
  // The digest is that of the whole file: bytes past the expected size count.
  if (job.file_.valid()) {
    int64_t got;
    while ((got = job.file_.ReadAt(job.hashed_, buffer.data(), buffer.size())) > 0) {
      patch::Md5Update(&job.md5_, buffer.data(), static_cast<size_t>(got));
      job.hashed_ += got;
    }
    job.file_.Close();
  }
  job.digest_ = patch::Md5ToHex(patch::Md5Final(&job.md5_));
  job.finished_.store(true, std::memory_order_release);
}

}  // namespace kvx::download
