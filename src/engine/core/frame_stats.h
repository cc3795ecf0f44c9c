// Frame-time statistics of a run of any length in bounded memory: the window loop, the headless
// runner and the benchmarks record each frame's time and report frames per second and the p50,
// p99 and maximum frame times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Frame timing over a run.
struct FrameStats {
  int64_t frames = 0;
  double seconds = 0;  // wall time of the loop
  double framesPerSecond = 0;
  double p50Milliseconds = 0;
  double p99Milliseconds = 0;
  double maxMilliseconds = 0;
  /// "412 frames in 6.87 s: 60.0 fps, frame time p50 16.7 ms, p99 18.2 ms, max 25.0 ms"
  std::string text() const;
};

/// Collects frame times (seconds) without keeping one entry per frame. The count and the maximum
/// are exact; the percentiles are exact nearest-rank values while at most kExactFrames frames
/// were added, and after that come from a logarithmic histogram whose buckets are 1 % wide (so
/// within 0.5 % of the exact value). Its size is fixed, about 34 KB, however long the run.
class FrameTimeRecorder {
 public:
  static constexpr size_t kExactFrames = 2048;
  /// Reserves the exact times at once, so that adding a frame never allocates.
  FrameTimeRecorder() { exact_.reserve(kExactFrames); }
  /// Adds one frame time; negative and NaN times count as 0, infinite ones as the largest bucket.
  void add(double seconds);
  int64_t count() const { return count_; }
  /// The statistics so far, with frames per second over `wallSeconds`.
  FrameStats stats(double wallSeconds) const;

 private:
  static constexpr double kLowestSeconds = 1e-7;  // the first bucket: everything up to 0.1 us
  static constexpr double kBucketRatio = 1.01;
  static constexpr size_t kBuckets = 2100;  // 0.1 us x 1.01^2100 is past 100 s: the last bucket
  static size_t bucketOf(double seconds);
  double percentile(double p) const;

  int64_t count_ = 0;
  double max_ = 0;
  double min_ = 0;
  std::vector<double> exact_;  // the first kExactFrames times, released once there are more
  std::array<uint64_t, kBuckets> histogram_{};
};

/// Statistics of frame times in seconds over `wallSeconds` (nearest-rank percentiles, exact up to
/// FrameTimeRecorder::kExactFrames frames).
FrameStats computeFrameStats(const std::vector<double>& frameSeconds, double wallSeconds);

}  // namespace engine
