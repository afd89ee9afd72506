/*
 * Holds back speed and progress figures separately: an offer overwrites its channel's waiting pair
 * and is posted if due, else a later offer, PostDue or Flush sends it. Callers must pass times
 * that never go backwards, since Due subtracts unsigned values.
 */
#include "download/progress_coalescer.h"

namespace kvx::download {

void ProgressCoalescer::Speed(int64_t remainingSeconds, int64_t bytesPerSecond, uint64_t nowMs) {
  Offer(Kind::kSpeed, remainingSeconds, bytesPerSecond, nowMs);
}

void ProgressCoalescer::Progress(int64_t totalBytes, int64_t doneBytes, uint64_t nowMs) {
  Offer(Kind::kProgress, totalBytes, doneBytes, nowMs);
}

void ProgressCoalescer::Offer(Kind kind, int64_t first, int64_t second, uint64_t nowMs) {
  Channel& channel = ChannelOf(kind);
  channel.waiting = true;
  channel.first = first;
  channel.second = second;
  // After a post at 1000 ms, an offer at 1030 waits and one at 1050 goes out.
  if (channel.Due(nowMs)) Post(kind, nowMs);
}

void ProgressCoalescer::PostDue(uint64_t nowMs) {
  for (Kind kind : {Kind::kSpeed, Kind::kProgress}) {
    const Channel& channel = ChannelOf(kind);
    if (channel.waiting && channel.Due(nowMs)) Post(kind, nowMs);
  }
}

void ProgressCoalescer::Flush(uint64_t nowMs) {
  for (Kind kind : {Kind::kSpeed, Kind::kProgress}) {
    if (ChannelOf(kind).waiting) Post(kind, nowMs);
  }
}

void ProgressCoalescer::Paused(bool paused, uint64_t nowMs) {
  Flush(nowMs);
  if (sink_) sink_->OnPaused(paused);
}

void ProgressCoalescer::Reset() {
  speed_ = Channel();
  progress_ = Channel();
}

void ProgressCoalescer::Post(Kind kind, uint64_t nowMs) {
  Channel& channel = ChannelOf(kind);
  // The channel is updated before the sink check, so without a sink a posted value is dropped, not
  // kept for one set later.
  channel.waiting = false;
  channel.posted = true;
  channel.lastPostMs = nowMs;
  if (!sink_) return;
  if (kind == Kind::kSpeed) {
    sink_->OnSpeed(channel.first, channel.second);
  } else {
    sink_->OnProgress(channel.first, channel.second);
  }
}

}  // namespace kvx::download
