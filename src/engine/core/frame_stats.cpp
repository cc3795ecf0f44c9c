/*
 * Each frame time goes into a histogram and, while the run is short, also into a list of exact
 * values. stats() takes its percentiles from the list as long as that holds every frame, and from
 * the histogram afterwards. computeFrameStats() feeds a finished list through the same recorder,
 * so both routes follow the same rules.
 */
#include "engine/core/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

std::string FrameStats::text() const {
  return fmt::format(
      "{} frames in {:.2f} s: {:.1f} fps, frame time p50 {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms",
      frames, seconds, framesPerSecond, p50Milliseconds, p99Milliseconds, maxMilliseconds);
}

size_t FrameTimeRecorder::bucketOf(double seconds) {
  // Written as a negation so that NaN lands in bucket 0 too.
  if (!(seconds > kLowestSeconds)) return 0;
  // Bucket b ends at kLowestSeconds * 1.01^b: 0.016 s gives 1204.3, so bucket 1205. Infinity must
  // be caught before the cast, which is undefined for it.
  const double b = std::ceil(std::log(seconds / kLowestSeconds) / std::log(kBucketRatio));
  return b >= static_cast<double>(kBuckets - 1) ? kBuckets - 1 : static_cast<size_t>(b);
}

void FrameTimeRecorder::add(double seconds) {
  if (!(seconds > 0)) seconds = 0;  // NaN and negative times
  // The first frame sets both ends; a minimum starting from 0 would stay there.
  max_ = count_ == 0 ? seconds : std::max(max_, seconds);
  min_ = count_ == 0 ? seconds : std::min(min_, seconds);
  ++count_;
  ++histogram_[bucketOf(seconds)];
  if (count_ <= static_cast<int64_t>(kExactFrames)) {
    exact_.push_back(seconds);
  } else if (!exact_.empty()) {
    exact_.clear();
    exact_.shrink_to_fit();
  }
}

double FrameTimeRecorder::percentile(double p) const {
  // Nearest rank: the smallest time with at least p of the frames at or below it.
  const auto n = static_cast<uint64_t>(count_);
  // For p = 0.99 and 150 frames, 148.5 rounds up to rank 149, index 148 when sorted. Needs n >= 1,
  // which stats() ensures by returning early.
  const auto rank =
      std::clamp<uint64_t>(static_cast<uint64_t>(std::ceil(p * static_cast<double>(n))), 1, n);
  // Fails from frame kExactFrames + 1 on, when add() has emptied the list.
  if (static_cast<int64_t>(exact_.size()) == count_) {
    std::vector<double> sorted = exact_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(rank - 1),
                     sorted.end());
    return sorted[rank - 1];
  }
  uint64_t seen = 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    seen += histogram_[b];
    if (seen >= rank) {
      // The bucket's geometric middle, within the range of the times actually seen.
      const double middle = kLowestSeconds * std::pow(kBucketRatio, static_cast<double>(b) - 0.5);
      return std::clamp(middle, min_, max_);
    }
  }
  return max_;
}

FrameStats FrameTimeRecorder::stats(double wallSeconds) const {
  FrameStats s;
  s.seconds = wallSeconds;
  s.frames = count_;
  if (count_ == 0) return s;
  s.p50Milliseconds = percentile(0.50) * 1000.0;
  s.p99Milliseconds = percentile(0.99) * 1000.0;
  s.maxMilliseconds = max_ * 1000.0;
  s.framesPerSecond = wallSeconds > 0 ? static_cast<double>(count_) / wallSeconds : 0;
  return s;
}

FrameStats computeFrameStats(const std::vector<double>& frameSeconds, double wallSeconds) {
  FrameTimeRecorder recorder;
  for (double s : frameSeconds) recorder.add(s);
  return recorder.stats(wallSeconds);
}

}  // namespace engine
