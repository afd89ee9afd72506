#include "app/stall_watch.h"

#include <stdlib.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

namespace kvx::app {

namespace {

constexpr int kBeatMs = 10;
constexpr qint64 kReportEveryMs = 1000;

class StallWatch : public QObject {
 public:
  StallWatch(QObject* owner, std::string path) : QObject(owner), path_(std::move(path)) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Beat(); });
    clock_.start();
    timer_.start(kBeatMs);
  }

 private:
  void Beat() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 late = lastBeat_ == 0 ? 0 : now - lastBeat_ - kBeatMs * 1000000LL;
    lastBeat_ = now;
    ++beats_;
    const bool longer = late > longestNs_;
    longestNs_ = std::max(longestNs_, late);
    if (longer || now - lastReport_ >= kReportEveryMs * 1000000LL) {
      lastReport_ = now;
      Write();
    }
  }

  void Write() {
    if (FILE* file = std::fopen(path_.c_str(), "w")) {
      std::fprintf(file, "longest_stall_ms=%.1f beats=%lld\n", longestNs_ / 1e6,
                   static_cast<long long>(beats_));
      std::fclose(file);
    }
  }

  std::string path_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastBeat_ = 0;
  qint64 lastReport_ = 0;
  qint64 longestNs_ = 0;
  qint64 beats_ = 0;
};

}  // namespace

void WatchUiStalls(QObject* owner) {
  const char* path = getenv("KVX_UI_STALL_LOG");
  if (path == nullptr || *path == '\0') return;
  new StallWatch(owner, path);
}

}  // namespace kvx::app
