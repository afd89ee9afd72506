// The write path of file transfers: response check, positioned writes,
// progress accounting and resume-state saves.
#include "download/transfer_callbacks.h"

#include <string>
#include <string_view>

#include "base/string_util.h"
#include "download/download_task.h"
#include "download/file_hasher.h"
#include "download/http_downloader.h"
#include "download/resume_file.h"
#include "download/resume_writer.h"

namespace kvx::download {

namespace {

// First offset of a "Content-Range: bytes <first>-<last>/<size>" value;
// -2 when the value has another form.
int64_t ParseContentRangeStart(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  constexpr std::string_view kUnit = "bytes ";
  if (base::ToLowerAscii(value.substr(0, kUnit.size())) != kUnit) {
    return -2;
  }
  value.remove_prefix(kUnit.size());
  const size_t dash = value.find('-');
  int64_t first = 0;
  if (dash == std::string_view::npos || !base::ParseInt64(value.substr(0, dash), &first) ||
      first < 0) {
    return -2;
  }
  return first;
}

}  // namespace

size_t TransferCallbacks::Write(char* data, size_t size, size_t count, void* pointer) {
  auto* task = static_cast<DownloadTask*>(pointer);
  if (task == nullptr) return 0;
  try {
    return task->engine->OnBodyData(*task, data, size * count);
  } catch (...) {
    return 0;  // nothing may unwind through libcurl
  }
}

size_t TransferCallbacks::Header(char* line, size_t size, size_t count, void* pointer) {
  auto* task = static_cast<DownloadTask*>(pointer);
  if (task != nullptr) task->engine->OnHeaderLine(*task, line, size * count);
  return size * count;
}

int TransferCallbacks::Progress(void* pointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* task = static_cast<DownloadTask*>(pointer);
  if (task == nullptr) return 0;
  try {
    task->engine->OnTransferProgress(*task);
  } catch (...) {
  }
  return 0;  // progress never aborts a transfer
}

size_t HttpDownloader::OnBodyData(DownloadTask& task, const char* data, size_t bytes) {
  if (!running_.load(std::memory_order_relaxed)) return 0;
  if (!IsActive(&task)) {
    AppendTrace("non work task:" + std::to_string(task.serial) +
                ":begin:" + std::to_string(task.begin) + ":end:" + std::to_string(task.end));
    return 0;
  }
  if (!task.responseChecked && !AcceptResponse(task)) return 0;
  // An error page is not part of the file.
  if (task.discardBody) return bytes;

  int64_t n = static_cast<int64_t>(bytes);
  if (task.begin + n > task.end + 1) n = task.end - task.begin + 1;
  if (n <= 0) return 0;

  bool save = false;
  int writeError = 0;
  const int64_t written =
      task.target.WriteAt(task.begin, data, static_cast<size_t>(n), &writeError);
  if (written > 0) {
    task.begin += written;
    FileEntry& entry = *task.file;
    if (SegmentRecord* range = entry.Find(task.segmentIndex)) {
      range->begin = task.begin;
      range->end = task.end;
    }
    // A completed range is saved at once, unless it completes its file:
    // that file is checked next and its resume file removed.
    const bool complete = task.Complete();
    const bool others = entry.OthersIncomplete(task.segmentIndex);
    if ((pumpTick_ - entry.lastSaveTick > 999 && (!complete || others)) || (complete && others)) {
      entry.lastSaveTick = pumpTick_;
      save = true;
    }
    PublishFinalBytes(entry);
  }
  if (written < n) {
    // Counted as delivered all the same; the range stays open and is fetched
    // again from `begin` by the next attempt.
    AppendTrace("recv write failed:" + task.urlPath + ":" + std::to_string(n - written) +
                ":begin:" + std::to_string(task.begin) + ":end:" + std::to_string(task.end) +
                ":errno:" + std::to_string(writeError));
  }
  AddDoneBytes(n);
  OfferProgress();
  if (save) SaveResumeState(task);
  return static_cast<size_t>(n);
}

bool HttpDownloader::AcceptResponse(DownloadTask& task) {
  task.responseChecked = true;
  const long status = ResponseCode(task.handle.get());
  if (status == 206) {
    if (task.contentRangeStart == -1 || task.contentRangeStart == task.attemptBegin) return true;
  } else if (status == 200) {
    // A whole-file answer is right only for a range that starts the file.
    if (task.attemptBegin == 0) return true;
  } else {
    task.discardBody = true;
    return true;
  }
  AppendTrace("range refused:" + task.urlPath + ":" + std::to_string(status) +
              ":begin:" + std::to_string(task.attemptBegin));
  return false;
}

void HttpDownloader::OnHeaderLine(DownloadTask& task, const char* line, size_t length) {
  std::string_view text(line, length);
  if (base::StartsWith(text, "HTTP/")) {
    task.contentRangeStart = -1;  // a new response (redirects pass through here)
    return;
  }
  constexpr std::string_view kName = "content-range:";
  if (text.size() > kName.size() && base::ToLowerAscii(text.substr(0, kName.size())) == kName) {
    text.remove_prefix(kName.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    task.contentRangeStart = ParseContentRangeStart(text);
  }
}

void HttpDownloader::OnTransferProgress(DownloadTask& task) {
  if (!running_.load(std::memory_order_relaxed) || !task.progress || !IsActive(&task)) return;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task.handle.get(), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return;
  if (currentFile_ != task.localPath) currentFile_ = task.localPath;
  task.progress(task.user, static_cast<double>(speed));
}

void HttpDownloader::SaveResumeState(DownloadTask& task) {
  FileEntry& entry = *task.file;
  // A newer download of the same path owns the resume file now.
  if (!IsCurrentEntry(entry)) return;
  // Every range's bytes so far are in this file, so one data flush makes
  // all of the recorded progress durable.
  entry.resumeFileMayExist = true;
  resumeWriter_->Save(ResumeFilePath(task.localPath), FormatResumeFile(entry.ranges, task.md5),
                      task.target.Duplicate());
}

void HttpDownloader::PublishFinalBytes(FileEntry& entry) {
  if (entry.hash) hasher_->Publish(entry.hash, entry.FinalBytes());
}

}  // namespace kvx::download
