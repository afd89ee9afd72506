// The engine's private records of files and ranges in progress.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/curl_util.h"
#include "download/download_types.h"
#include "download/file_hasher.h"
#include "download/host_cursor.h"
#include "download/segment_plan.h"
#include "platform/file/file.h"

namespace kvx::download {

class HttpDownloader;

// One file being downloaded: its outstanding ranges as written so far (the
// source of its resume file) and the digest being computed alongside.
struct FileEntry {
  std::string localPath;
  std::string md5;
  int64_t size = 0;
  std::vector<SegmentRecord> ranges;
  std::shared_ptr<HashJob> hash;  // null when no digest is expected
  // The resume file of a fresh download is written when its first range
  // starts.
  bool resumeFilePending = false;
  // When the file's progress was last saved (flushed and recorded), or its
  // first range started. One save records every range, so a file is saved
  // at most once a second however many of its ranges run.
  uint64_t lastSaveTick = 0;
  bool started = false;
  // Whether a resume file may exist: one was there or has been written.
  // Without one there is nothing to delete at the end.
  bool resumeFileMayExist = false;

  SegmentRecord* Find(int index);
  void Remove(int index);
  // Leading bytes that are written and final: up to the first incomplete
  // range, the whole file when none is left.
  int64_t FinalBytes() const;
  // Whether a range other than `index` still has bytes missing.
  bool OthersIncomplete(int index) const;
};

// One byte range of one file.
struct DownloadTask {
  std::string urlPath;
  std::string localPath;
  std::string md5;
  EasyHandle handle;      // pooled transfer, while active
  platform::File target;  // open target file, while active
  HostCursor hosts;       // base URL of the next attempt
  int user = 0;
  int segmentIndex = 0;
  int64_t begin = 0;  // next offset to write
  int64_t end = -1;   // last offset, inclusive
  int64_t fileSize = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  FileDoneCallback done;
  ProgressCallback progress;

  HttpDownloader* engine = nullptr;
  uint64_t serial = 0;  // names the task in trace lines
  std::shared_ptr<FileEntry> file;
  // Per attempt: where it started, what the response said about itself.
  int64_t attemptBegin = 0;
  int64_t contentRangeStart = -1;
  long streamWeight = 0;  // HTTP/2 weight last given to the transfer; 0: none yet
  bool responseChecked = false;
  bool discardBody = false;

  bool Complete() const { return begin > end; }
};

}  // namespace kvx::download
