// Computes the MD5 of files while they are being downloaded, on a helper
// thread, so verification overlaps with the transfers instead of following
// them.
//
// The transfer side publishes, per file, how many leading bytes are final
// (written and never written again). The helper reads those bytes back from
// the file and digests them in order; once the whole file is final and
// digested, the job is finished and its digest is that of the file's
// content on disk. Jobs run in the order their data becomes available.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "patch/md5.h"
#include "platform/file/file.h"

namespace kvx::download {

class HashJob {
 public:
  HashJob(std::string path, int64_t size) : path_(std::move(path)), size_(size) {}
  ~HashJob();
  HashJob(const HashJob&) = delete;
  HashJob& operator=(const HashJob&) = delete;

  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }
  // Whether the digest is ready; digest() may be read once this is true.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // Whether the result is no longer wanted (it may never come then).
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  const std::string& digest() const { return digest_; }

 private:
  friend class FileHasher;

  const std::string path_;
  const int64_t size_;
  std::atomic<int64_t> final_{0};  // leading bytes that may be read
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  bool queued_ = false;    // guarded by the hasher's mutex
  int64_t announced_ = 0;  // publishing side only: last value that woke the helper
  // Helper thread only.
  platform::File file_;
  int64_t hashed_ = 0;
  patch::Md5Context md5_;
  std::string digest_;
};

class FileHasher {
 public:
  // `onFinished` runs on the helper thread after a job has finished (for
  // example to wake the thread that waits for the digest).
  explicit FileHasher(std::function<void()> onFinished);
  // Abandons unfinished jobs and stops the thread.
  ~FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // A job for a file of `size` bytes (> 0) of which `finalBytes` are final.
  std::shared_ptr<HashJob> Start(const std::string& path, int64_t size, int64_t finalBytes);
  // Raises the job's final byte count. Small steps only wake the helper
  // once enough has gathered; reaching the size always does.
  void Publish(const std::shared_ptr<HashJob>& job, int64_t finalBytes);
  // The job's result is no longer wanted.
  void Cancel(HashJob& job);

 private:
  // With the lock held.
  void EnqueueLocked(const std::shared_ptr<HashJob>& job);
  void Run();
  // Digests what is final of `job`; true when the job has finished.
  bool Work(HashJob& job, std::string& buffer);
  void Finish(HashJob& job, std::string& buffer);

  std::function<void()> onFinished_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<HashJob>> ready_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kvx::download
