// Download statistics for telemetry and the install log.
#include <algorithm>
#include <cstdio>

#include "download/http_downloader.h"

namespace kvx::download {

namespace {

struct RunFigures {
  int seconds = 0;
  int64_t average = 0;    // bytes per second
  std::string speedText;  // MiB/s
  std::string sizeText;   // GiB
};

std::string FormatThreeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", value);
  return text;
}

// Average speed and size of the run since the last statistics reset,
// measured from the size the install log already holds. Differences below
// zero are formatted as unsigned 64-bit numbers, as the receivers expect.
RunFigures ComputeRunFigures(const SpeedStatistics& stats, int64_t loggedSize, uint64_t nowMs) {
  RunFigures figures;
  const float elapsed = static_cast<float>(nowMs - stats.startTick()) * 0.001f;
  figures.seconds = static_cast<int>(elapsed);
  const int64_t fetched = stats.doneAtLastEstimate() - loggedSize;
  figures.average = figures.seconds > 0 ? fetched / figures.seconds : stats.currentSpeed();
  figures.speedText =
      FormatThreeDecimals(static_cast<double>(static_cast<uint64_t>(figures.average)) / 1048576.0);
  figures.sizeText =
      FormatThreeDecimals(static_cast<double>(static_cast<uint64_t>(fetched)) / 1073741824.0);
  return figures;
}

int64_t LoggedSize(const DownloadLogAccess& log) { return log.loggedSize ? log.loggedSize() : 0; }

}  // namespace

void HttpDownloader::ReportSpeed(const std::string& action) {
  if (stats_.currentSpeed() <= 0) return;
  const RunFigures figures = ComputeRunFigures(stats_, LoggedSize(config_.downloadLog), NowMs());
  if (reportHooks_.launcher) {
    reportHooks_.launcher("", figures.speedText, figures.sizeText, action, "", true);
  }
}

void HttpDownloader::ReportDownloadEvent(const std::string& step, const std::string& event,
                                         bool onlyIfMoving) {
  if (stats_.currentSpeed() <= 0 && onlyIfMoving) return;
  const RunFigures figures = ComputeRunFigures(stats_, LoggedSize(config_.downloadLog), NowMs());
  char secondsText[16];
  std::snprintf(secondsText, sizeof(secondsText), "%d", figures.seconds);
  // The install log keeps non-negative figures only.
  if (config_.downloadLog.record) {
    config_.downloadLog.record(std::max<int64_t>(figures.average, 0),
                               std::max<int64_t>(stats_.doneAtLastEstimate(), 0),
                               std::max(figures.seconds, 0));
  }
  if (reportHooks_.launcherDetail) {
    reportHooks_.launcherDetail(step, figures.speedText, figures.sizeText, secondsText);
  }
  if (reportHooks_.clickEvent) {
    reportHooks_.clickEvent(event, figures.speedText, figures.sizeText, secondsText);
  }
}

}  // namespace kvx::download
