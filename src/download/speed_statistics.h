// The download speed figures the UI shows and the reports carry: an overall
// estimate from the latest per-transfer speed samples, its lowest and
// highest values, and the byte count at the latest estimate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace kvx::download {

class SpeedStatistics {
 public:
  static constexpr size_t kMaxSamples = 60;
  // The lowest speed is taken only from estimates over more than 30 samples.
  static constexpr size_t kSamplesForLowest = 31;
  static constexpr int64_t kLowestSpeedReset = 100000000000;

  // Appends one transfer's speed, dropping the oldest beyond kMaxSamples.
  void AddSample(double bytesPerSecond);
  void ClearSamples() { samples_.clear(); }
  size_t sampleCount() const { return samples_.size(); }

  // Overall speed: the mean of the samples (each truncated to an integer)
  // times the number of transfers running (at least 1). Updates the current,
  // lowest and highest speed and remembers `doneBytes`. Returns the estimate;
  // *remainingSeconds is the time left at that speed, 0 when unknown.
  int64_t Estimate(int activeTransfers, int64_t totalBytes, int64_t doneBytes,
                   const std::string& currentFile, int64_t* remainingSeconds);

  // Forgets the figures of the run and restarts its clock at `nowMs`.
  void Reset(uint64_t nowMs);

  int64_t currentSpeed() const { return currentSpeed_; }
  int64_t lowestSpeed() const { return lowestSpeed_; }
  int64_t highestSpeed() const { return highestSpeed_; }
  const std::string& lowestSpeedLocation() const { return lowestSpeedLocation_; }
  int64_t doneAtLastEstimate() const { return doneAtLastEstimate_; }
  uint64_t startTick() const { return startTick_; }

 private:
  std::deque<double> samples_;
  int64_t currentSpeed_ = 0;
  int64_t lowestSpeed_ = kLowestSpeedReset;
  int64_t highestSpeed_ = 0;
  std::string lowestSpeedLocation_;
  int64_t doneAtLastEstimate_ = 0;
  uint64_t startTick_ = 0;
};

}  // namespace kvx::download
