/*
 * Averages a sliding window of speed samples: AddSample only stores, and Estimate recomputes the
 * speed from the window and updates the recorded extremes.
 */
#include "download/speed_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx::download {

namespace {

// Truncation toward zero, kept inside the integer range (NaN counts as 0).
int64_t TruncateSample(double value) {
  if (!(value == value)) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
  constexpr double kMin = static_cast<double>(std::numeric_limits<int32_t>::min());
  // Clamping comes before the conversion, since converting a double outside the integer's range is
  // undefined; infinities end up at the limits.
  return static_cast<int64_t>(std::trunc(std::clamp(value, kMin, kMax)));
}

}  // namespace

void SpeedStatistics::AddSample(double bytesPerSecond) {
  samples_.push_back(bytesPerSecond);
  while (samples_.size() > kMaxSamples) samples_.pop_front();
}

int64_t SpeedStatistics::Estimate(int activeTransfers, int64_t totalBytes, int64_t doneBytes,
                                  const std::string& currentFile, int64_t* remainingSeconds) {
  int64_t sum = 0;
  for (double sample : samples_) sum += TruncateSample(sample);
  const int64_t mean = samples_.empty() ? 0 : sum / static_cast<int64_t>(samples_.size());
  // Samples 1000.9 and 2000 give a mean of 1500, and 3 transfers make that 4500; with 9000 bytes
  // left, 2 seconds remain.
  const int64_t estimate = mean * std::max(activeTransfers, 1);
  *remainingSeconds =
      (totalBytes >= doneBytes && estimate > 0) ? (totalBytes - doneBytes) / estimate : 0;
  currentSpeed_ = estimate;
  if (estimate < lowestSpeed_ && samples_.size() >= kSamplesForLowest) {
    lowestSpeed_ = estimate;
    lowestSpeedLocation_ = currentFile;
  }
  if (estimate > highestSpeed_) highestSpeed_ = estimate;
  doneAtLastEstimate_ = doneBytes;
  return estimate;
}

// The samples stay in the window; ClearSamples is what empties it.
void SpeedStatistics::Reset(uint64_t nowMs) {
  currentSpeed_ = 0;
  lowestSpeed_ = kLowestSpeedReset;
  highestSpeed_ = 0;
  lowestSpeedLocation_.clear();
  doneAtLastEstimate_ = 0;
  startTick_ = nowMs;
}

}  // namespace kvx::download
