// Names shared by the download engine and its clients: callback types and
// result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kvx::download {

// Result codes of FileDoneCallback.
inline constexpr int kFileOk = 0;
inline constexpr int kFileIncompleteOrNoHosts = -1;
inline constexpr int kFileStartFailed = -2;
inline constexpr int kFileTransferFailed = -3;
inline constexpr int kFileDigestMismatch = -4;

// Every callback gets the caller's user value first.
using FileDoneCallback =
    std::function<void(int user, int code, std::string urlPath, std::string message)>;
using ProgressCallback = std::function<void(int user, double bytesPerSecond)>;
// `data` is valid during the call only; it is NUL-terminated.
using MemoryDoneCallback = std::function<void(int user, int code, std::string url, const char* data,
                                              size_t size, std::string message)>;
using ProbeDoneCallback =
    std::function<void(int user, int code, std::string url, bool exists, std::string message)>;

// Report builders the engine calls; the telemetry module fills them in.
// Unset entries are skipped.
struct DownloadReportHooks {
  // Launcher report: detail, speed, size, action word, step word, send now.
  std::function<void(const std::string& detail, const std::string& speed, const std::string& size,
                     const std::string& action, const std::string& step, bool sendNow)>
      launcher;
  // Launcher detail report: step code, speed, size, time.
  std::function<void(const std::string& step, const std::string& speed, const std::string& size,
                     const std::string& time)>
      launcherDetail;
  // Click event: event name and its three values.
  std::function<void(const std::string& event, const std::string& value1, const std::string& value2,
                     const std::string& value3)>
      clickEvent;
};

}  // namespace kvx::download
