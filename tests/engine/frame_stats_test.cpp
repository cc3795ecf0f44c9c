// Frame-time statistics over runs of any length: exact nearest-rank percentiles for short runs
// (the window's own cases are in the platform tests), a histogram within half a percent for
// long ones, and odd frame times that must not break either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/frame_stats.h"

namespace {

using engine::FrameTimeRecorder;

struct LongRun {
  const char* name;
  int64_t frames;
  // Frame i of the run takes this long (seconds): a mix whose percentiles are known.
  double (*frame)(int64_t i);
  double p50, p99, max;  // milliseconds
};

class FrameTimes : public ::testing::TestWithParam<LongRun> {};

TEST_P(FrameTimes, PercentilesStayWithinHalfAPercentAndTheMaximumIsExact) {
  const LongRun& c = GetParam();
  FrameTimeRecorder r;
  for (int64_t i = 0; i < c.frames; ++i) r.add(c.frame(i));
  const engine::FrameStats s = r.stats(10.0);
  EXPECT_EQ(s.frames, c.frames);
  EXPECT_NEAR(s.p50Milliseconds, c.p50, c.p50 * 0.005);
  EXPECT_NEAR(s.p99Milliseconds, c.p99, c.p99 * 0.005);
  EXPECT_DOUBLE_EQ(s.maxMilliseconds, c.max);
  EXPECT_DOUBLE_EQ(s.framesPerSecond, static_cast<double>(c.frames) / 10.0);
}

// 98 % at 16.7 ms, 1 % at 30 ms, 1 % at 50 ms, spread through the run.
double mostlySmooth(int64_t i) { return i % 100 == 7 ? 0.030 : i % 100 == 55 ? 0.050 : 0.0167; }
// A steady ramp from 1 ms to 21 ms.
double ramp(int64_t i) { return 0.001 + 0.020 * static_cast<double>(i % 1000) / 999.0; }

INSTANTIATE_TEST_SUITE_P(
    Runs, FrameTimes,
    ::testing::Values(LongRun{"ExactBelowTheLimit", FrameTimeRecorder::kExactFrames, mostlySmooth,
                              16.7, 30, 50},
                      LongRun{"JustPastTheLimit", FrameTimeRecorder::kExactFrames + 1, mostlySmooth,
                              16.7, 30, 50},
                      LongRun{"AMillionFrames", 1000000, mostlySmooth, 16.7, 30, 50},
                      LongRun{"AMillionFramesOfARamp", 1000000, ramp, 1 + 20 * 499 / 999.0,
                              1 + 20 * 989 / 999.0, 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameTimes, OddTimesCountAsZeroOrTheLargest) {
  FrameTimeRecorder r;
  for (double t : {std::nan(""), -1.0, 0.0, 0.010}) r.add(t);
  engine::FrameStats s = r.stats(1);
  EXPECT_EQ(s.frames, 4);
  EXPECT_EQ(s.p50Milliseconds, 0.0) << "NaN and negative times count as 0";
  EXPECT_DOUBLE_EQ(s.maxMilliseconds, 10.0);
  r.add(std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isinf(r.stats(1).maxMilliseconds));
  for (int i = 0; i < 5000; ++i) r.add(1e-9);  // below the histogram's first bucket
  s = r.stats(1);
  EXPECT_LE(s.p50Milliseconds, 1e-4);
  EXPECT_GE(s.p50Milliseconds, 0.0);
  EXPECT_TRUE(std::isfinite(s.p50Milliseconds));
}

}  // namespace
