// Saves and removes resume files on a helper thread, so the transfer thread
// never waits for the disk.
//
// A save first flushes the downloaded data to disk (a data flush of the
// data file) and only then replaces the resume file atomically: a resume file
// never claims bytes that a power cut could still take away, and a crash
// leaves the old or the new resume file, never a mix.
//
// Operations on one path run in the order they were asked for. While one is
// still queued, a newer one for the same path replaces it (only the last
// state matters), keeping its place in the queue.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/file/file.h"

namespace kvx::download {

class ResumeWriter {
 public:
  ResumeWriter();
  // Finishes every queued operation, then stops the thread.
  ~ResumeWriter();
  ResumeWriter(const ResumeWriter&) = delete;
  ResumeWriter& operator=(const ResumeWriter&) = delete;

  // Replaces `path` with `content`. `dataFile`, when valid, is a handle of
  // the data file that the content describes; the writer flushes and
  // closes it.
  void Save(const std::string& path, std::string content, platform::File dataFile);
  // Deletes `path` when it exists.
  void Remove(const std::string& path);
  // Returns once no operation on `path` is queued or running.
  void Settle(const std::string& path);
  // Returns once the queue is empty and nothing runs.
  void SettleAll();

 private:
  struct Operation {
    std::string path;
    bool remove = false;
    std::string content;
    platform::File dataFile;
  };

  void Enqueue(Operation operation);
  void Run();
  static void Execute(Operation& operation);

  std::mutex mutex_;
  std::condition_variable wake_;     // work arrived or stop asked
  std::condition_variable settled_;  // an operation finished
  std::list<Operation> queue_;
  std::unordered_map<std::string, std::list<Operation>::iterator> queued_;
  std::string runningPath_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kvx::download
