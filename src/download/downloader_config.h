// What the download engine is told at start-up. Plain values are read once
// by InitDownloader; the functions give values that change while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "download/request_options.h"

namespace kvx::download {

// The install log's download figures, which the statistics reports read and
// renew.
struct DownloadLogAccess {
  // Bytes the log already holds from earlier runs.
  std::function<int64_t()> loggedSize;
  // Stores the run's average speed (bytes/s) and size, and adds its seconds.
  std::function<void(int64_t averageSpeed, int64_t size, int seconds)> record;
};

struct DownloaderConfig {
  // "dltrace.log" is kept here.
  std::string saveFolder;
  // Base URLs of the gate directory service.
  std::vector<std::string> gateHosts;
  // When not empty, used in place of every CDN list given to SetCdnHosts.
  std::vector<std::string> dlcUrls;
  // A PEM bundle added to the trusted authorities; may be empty.
  std::string caFile;
  // Where the combined trust file goes when caFile is given; empty: the
  // user's runtime folder.
  std::string trustFolder;
  int retriesPerHost = 3;
  RequestTimeouts timeouts;

  // Per-transfer receive cap in bytes/s of mode 0 (game downloads) and 1
  // (pre-downloads), 0 for none. Asked at start-up and by ApplySpeedLimit,
  // which any thread may call.
  std::function<int64_t(int mode)> speedCap;
  // Whether file requests carry a "?t=<tick>" query (a switch of the gate
  // answer). Unset: never.
  std::function<bool()> tickQuery;
  // Monotonic milliseconds. Unset: the steady clock.
  std::function<uint64_t()> nowMs;
  DownloadLogAccess downloadLog;
};

// A player's cap in KB/s shared by the five transfers: x 1024 / 5, kept in
// unsigned 32-bit arithmetic; 0 when the cap is off.
int64_t PerTransferCap(bool on, int32_t kilobytesPerSecond);

}  // namespace kvx::download
