/*
 * A repeating timer and an application-wide event filter share one clock. The filter keeps the
 * latest event starts in a ring; when a beat is later than any before it, the ring is searched for
 * the event to blame, and the result goes to the log file with the totals.
 */
#include "app/stall_watch.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace kvx::app {

namespace {

constexpr int kBeatMs = 10;
constexpr qint64 kReportEveryMs = 1000;

// One event as it began to be delivered.
struct EventStart {
  qint64 at = 0;  // ns since the watch started
  int type = 0;
  const char* receiverClass = "";
};

class StallWatch : public QObject {
 public:
  StallWatch(QObject* owner, std::string path) : QObject(owner), path_(std::move(path)) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Beat(); });
    // Started before the timer and the filter, as both read it.
    clock_.start();
    timer_.start(kBeatMs);
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  // Notes each event's start; the event after which the longest pause in
  // these starts lies within a stall is what the UI thread was busy with.
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // next_ counts all events and the remainder picks the slot, so event 512 overwrites slot 0.
    EventStart& slot = starts_[next_++ % starts_.size()];
    slot.at = clock_.nsecsElapsed();
    slot.type = static_cast<int>(event->type());
    slot.receiverClass = receiver->metaObject()->className();
    // False lets the event go on to its receiver.
    return false;
  }

 private:
  void Beat() {
    const qint64 now = clock_.nsecsElapsed();
    // Lateness is the time since the last beat minus the period: beats at 20 and 45 ms give 15 ms.
    // The first beat has no predecessor and counts as on time.
    const qint64 late = lastBeat_ == 0 ? 0 : now - lastBeat_ - kBeatMs * 1000000LL;
    const bool longer = late > longestNs_;
    // Must run before lastBeat_ moves on, since it marks where the stall began.
    if (longer) culprit_ = BusiestBetween(lastBeat_, now);
    lastBeat_ = now;
    ++beats_;
    longestNs_ = std::max(longestNs_, late);
    if (longer || now - lastReport_ >= kReportEveryMs * 1000000LL) {
      lastReport_ = now;
      Write();
    }
  }

  // The event that began before the longest pause between event starts in
  // [from, to], with the pause's length.
  std::string BusiestBetween(qint64 from, qint64 to) const {
    std::array<EventStart, kKeptStarts> ordered;
    const size_t count = std::min<size_t>(next_, starts_.size());
    // Unrolls the ring, oldest first: with next_ at 514, ordered[0] comes from slot 2 and
    // ordered[511] from slot 1.
    for (size_t i = 0; i < count; ++i) ordered[i] = starts_[(next_ - count + i) % starts_.size()];
    qint64 longest = -1;
    const EventStart* busiest = nullptr;
    for (size_t i = 0; i < count; ++i) {
      const EventStart& start = ordered[i];
      if (start.at < from) continue;
      // A pause ends at the next start, even one nested inside this event, so time is charged to
      // the event that started last. Starts at 10, 12 and 40 ms with `to` at 45 give 2, 28 and 5
      // ms: the second wins.
      const qint64 end = i + 1 < count ? std::min(ordered[i + 1].at, to) : to;
      if (end - start.at > longest) {
        longest = end - start.at;
        busiest = &start;
      }
    }
    if (busiest == nullptr) return "?";
    char text[160];
    std::snprintf(text, sizeof(text), "event %d to %s for %.1f ms at %.1f s", busiest->type,
                  busiest->receiverClass, longest / 1e6, busiest->at / 1e9);
    return text;
  }

  void Write() {
    // Mode "w" replaces the previous report; if the file cannot be opened, a later report tries
    // again.
    if (FILE* file = std::fopen(path_.c_str(), "w")) {
      std::fprintf(file, "longest_stall_ms=%.1f beats=%lld\n", longestNs_ / 1e6,
                   static_cast<long long>(beats_));
      std::fprintf(file, "longest_stall_in=%s\n", culprit_.c_str());
      std::fclose(file);
    }
  }

  static constexpr size_t kKeptStarts = 512;
  std::array<EventStart, kKeptStarts> starts_;
  size_t next_ = 0;
  std::string culprit_ = "none";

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
