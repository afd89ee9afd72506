/*
 * Runs file operations on one worker thread, fed by Enqueue through a list; a map from path to
 * list node lets a newer operation find and replace a queued one. One mutex guards the containers
 * and flags, and Run releases it while Execute works on the disk. Settle and SettleAll check
 * running_ as well as the queue, because an executing operation is in neither container.
 */
#include "download/resume_writer.h"

#include "base/file_util.h"

namespace kvx::download {

// The thread is the last member, so the mutex, conditions and flags exist before Run uses them.
ResumeWriter::ResumeWriter() : thread_([this] { Run(); }) {}

ResumeWriter::~ResumeWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ResumeWriter::Save(const std::string& path, std::string content, platform::File dataFile) {
  Enqueue(Operation{path, false, std::move(content), std::move(dataFile)});
}

void ResumeWriter::Remove(const std::string& path) { Enqueue(Operation{path, true, {}, {}}); }

void ResumeWriter::Enqueue(Operation operation) {
  // Closed outside the lock.
  platform::File staleFile;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = queued_.find(operation.path);
    if (it != queued_.end()) {
      staleFile = std::move(it->second->dataFile);
      *it->second = std::move(operation);
    } else {
      queue_.push_back(std::move(operation));
      queued_.emplace(queue_.back().path, std::prev(queue_.end()));
    }
  }
  staleFile.Close();
  wake_.notify_one();
}

void ResumeWriter::Settle(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  settled_.wait(lock, [&] {
    return queued_.find(path) == queued_.end() && !(running_ && runningPath_ == path);
  });
}

void ResumeWriter::SettleAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  settled_.wait(lock, [&] { return queue_.empty() && !running_; });
}

void ResumeWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stop asked and everything done
    Operation operation = std::move(queue_.front());
    // From here on, a new operation on this path gets its own place in the queue instead of
    // replacing the one about to run.
    queued_.erase(operation.path);
    queue_.pop_front();
    running_ = true;
    runningPath_ = operation.path;
    lock.unlock();
    Execute(operation);
    lock.lock();
    running_ = false;
    runningPath_.clear();
    // Waiters may be waiting for different paths, so all of them recheck.
    settled_.notify_all();
  }
}

void ResumeWriter::Execute(Operation& operation) {
  if (operation.remove) {
    base::RemoveFile(operation.path);
    return;
  }
  if (operation.dataFile.valid()) {
    operation.dataFile.FlushData();
    operation.dataFile.Close();
  }
  base::WriteFileAtomic(operation.path, operation.content);
}

}  // namespace kvx::download
