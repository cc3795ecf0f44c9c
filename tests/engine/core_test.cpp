// Time, the fixed physics step, the calendar of the simulated clock, the shared random generator,
// the math helpers and the hash of short texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/core/parallel.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace {

// Sixty frames of 1/60 s make one second, which at 0.02 s a step is 50 steps. A frame is shorter
// than a step, so the remainder must carry over between frames for the count to come out. At scale
// 0 no step is added, game time stays at 1.0 and real time goes on to 2.0. At scale 0.5 the third
// second adds only 0.5 s of game time, 25 steps, for 75 in total.
TEST(Time, FixedStepsAccumulateAndStopAtTimeScaleZero) {
  engine::Time t;
  int steps = 0;
  auto frame = [&](float dt) {
    t.beginFrame(dt);
    t.runFixedSteps([&] {
      ++steps;
      // Inside a step deltaTime() reads the fixed step, not the 1/60 s passed to beginFrame().
      EXPECT_FLOAT_EQ(t.deltaTime(), 0.02f);
    });
  };
  for (int i = 0; i < 60; ++i) frame(1.0f / 60.0f);
  EXPECT_EQ(steps, 50);
  t.setTimeScale(0);
  for (int i = 0; i < 60; ++i) frame(1.0f / 60.0f);
  EXPECT_EQ(steps, 50);
  EXPECT_NEAR(t.time(), 1.0, 1e-4);
  EXPECT_NEAR(t.realtimeSinceStartup(), 2.0, 1e-4);
  t.setTimeScale(0.5f);
  for (int i = 0; i < 60; ++i) frame(1.0f / 60.0f);
  EXPECT_EQ(steps, 75);
}

TEST(Time, ALongStallIsCappedSoItDoesNotBurstPhysicsSteps) {
  engine::Time t;
  int steps = 0;
  // Uncapped, 5 s would run 250 steps of 0.02 s. At most 17 may run, 0.34 s worth, while the
  // real-time counter still takes the whole stall.
  t.beginFrame(5.0f);
  t.runFixedSteps([&] { ++steps; });
  EXPECT_LE(steps, 17);
  EXPECT_NEAR(t.realtimeSinceStartup(), 5.0, 1e-6);
}

struct ClockCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold only letters
  // and digits, as gtest requires.
  const char* name;
  engine::LocalDateTime from;
  double seconds;
  engine::LocalDateTime to;
};

class CalendarSeconds : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CalendarSeconds, CarryIntoDaysMonthsAndYears) {
  const ClockCase& c = GetParam();
  const engine::LocalDateTime t = engine::addSeconds(c.from, c.seconds);
  // The tied tuples compare all seven fields at once, so a carry that stops halfway fails the
  // case.
  EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond),
            std::tie(c.to.year, c.to.month, c.to.day, c.to.hour, c.to.minute, c.to.second,
                     c.to.millisecond));
}

constexpr engine::LocalDateTime kNoon{2025, 1, 1, 12, 0, 0, 0};
// Fractions of a millisecond are dropped: 1/60 s is 16.67 ms and gives 16. In MillisecondsCarry,
// 999 ms plus 1.5 ms is 1000.5 ms, which carries through every field up to the year and leaves 0
// ms. Negative, NaN and infinite amounts must leave the date as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarSeconds,
    ::testing::Values(
        ClockCase{"Nothing", kNoon, 0, kNoon},
        ClockCase{"AFrame", kNoon, 1.0 / 60, {2025, 1, 1, 12, 0, 0, 16}},
        ClockCase{"ToMidnight", kNoon, 43200, {2025, 1, 2, 0, 0, 0, 0}},
        ClockCase{"LeapDay", {2024, 2, 28, 23, 59, 59, 500}, 1, {2024, 2, 29, 0, 0, 0, 500}},
        ClockCase{"NoLeapDay", {2025, 2, 28, 23, 59, 59, 0}, 1, {2025, 3, 1, 0, 0, 0, 0}},
        ClockCase{
            "MillisecondsCarry", {2025, 12, 31, 23, 59, 59, 999}, 0.0015, {2026, 1, 1, 0, 0, 0, 0}},
        ClockCase{"AYear", kNoon, 365 * 86400.0, {2026, 1, 1, 12, 0, 0, 0}},
        ClockCase{"Negative", kNoon, -5, kNoon}, ClockCase{"NaN", kNoon, std::nan(""), kNoon},
        ClockCase{"Infinite", kNoon, INFINITY, kNoon}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedClock, RunsWithRealTimeAlsoWhileGameTimeStandsStill) {
  engine::Time t;
  engine::SimulatedClock clock(t, kNoon);
  // From here the clock is read through t. Nothing advances it directly: beginFrame() alone has to
  // move the date.
  t.setClock(&clock);
  EXPECT_EQ(t.clock().now().second, 0);
  t.setTimeScale(0);  // a paused game: the date keeps running
  // 90 frames of 1/60 s are 1.5 s, hence second 1 and about 500 ms. The tolerance of 1 ms covers
  // float rounding in the sum.
  for (int i = 0; i < 90; ++i) t.beginFrame(1.0f / 60.0f);
  const engine::LocalDateTime now = t.clock().now();
  EXPECT_EQ(now.second, 1);
  EXPECT_NEAR(now.millisecond, 500, 1);
  EXPECT_EQ(t.time(), 0.0f);
}

TEST(Random, IsDeterministicForASeedAndRespectsItsBounds) {
  engine::Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.next();
    EXPECT_EQ(x, b.next());
    // The comparison binds tighter than |=, so this collects whether any draw differed. One equal
    // draw between two seeds is allowed, and c is drawn from on every pass, which keeps the three
    // generators in step.
    differs |= x != c.next();
  }
  EXPECT_TRUE(differs);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = a.range(0, 3);
    // The two overloads differ at the upper end: whole numbers exclude it, so range(0, 3) gives 0,
    // 1 or 2, while floats may return it. The set proves that all three whole numbers do turn up.
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3) << "the upper end is excluded";
    seen.insert(v);
    const float f = a.range(2.0f, 5.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 5.0f);
  }
  EXPECT_EQ(seen.size(), 3u);
  // An empty or reversed range gives its first argument instead of failing.
  EXPECT_EQ(a.range(5, 5), 5);
  EXPECT_EQ(a.range(5, 2), 5);
  // After thousands of draws, setting the seed again must restart the sequence exactly as a new
  // generator would.
  a.initState(42);
  engine::Random fresh(42);
  EXPECT_EQ(a.next(), fresh.next());
}

TEST(Random, FloatsReachBothEnds) {
  EXPECT_EQ(engine::Random::unitFromBits(0), 0.0f);
  // The low 23 bits are all ones here, 8388607, and must give exactly 1. Dividing by 2^23 would
  // fall just short of it.
  EXPECT_EQ(engine::Random::unitFromBits(0xFFFFFFFFu), 1.0f);
  EXPECT_EQ(engine::Random::unitFromBits(0xFF800000u), 0.0f) << "only the low 23 bits count";
}

TEST(Math, EulerConventionsAndRoundTrip) {
  using engine::Vec3;
  // Positive yaw turns forward (+z) towards +x; positive pitch looks down.
  const Vec3 yawed = engine::quatFromEuler({0, 90, 0}) * engine::kVecForward;
  EXPECT_NEAR(yawed.x, 1, 1e-5);
  const Vec3 pitched = engine::quatFromEuler({30, 0, 0}) * engine::kVecForward;
  EXPECT_LT(pitched.y, 0);
  for (Vec3 e : {Vec3{10, 20, 30}, Vec3{350, 180, 5}, Vec3{0, 270, 0}, Vec3{45, 0, 300}}) {
    const Vec3 back = engine::eulerFromQuat(engine::quatFromEuler(e));
    const engine::Quat q1 = engine::quatFromEuler(e), q2 = engine::quatFromEuler(back);
    // Different angles can describe the same turn, so the rotations are compared and not the
    // angles. A quaternion and its negative are also the same rotation, so the dot product may be
    // 1 or -1.
    EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  EXPECT_NEAR(engine::eulerFromQuat(engine::quatFromEuler({20, 100, 0})).x, 20, 1e-3);
  // Angles come back in the range from 0 up to but excluding 360, so a pitch of -10 reads as 350.
  EXPECT_NEAR(engine::eulerFromQuat(engine::quatFromEuler({-10, 100, 0})).x, 350, 1e-3);
}

TEST(Math, QuatFromEulerIsTheProductOfItsAxisTurnsBitForBit) {
  using engine::Vec3;
  // Turns about one or two axes (and signed zeros) give what the three axis turns give.
  const Vec3 cases[] = {{0, 0, 0},     {-25, 0, 0},   {0, 90, 0},    {0, 0, 5},   {10, 0, -5},
                        {-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}, {33, 17, 0}, {350, 180, 5}};
  for (const Vec3& e : cases) {
    const Vec3 r = glm::radians(e);
    // Read from the right: the turn about z is applied first, then x, then y. Another order gives
    // another rotation as soon as two angles are not zero.
    const engine::Quat want = glm::angleAxis(r.y, engine::kVecUp) *
                              glm::angleAxis(r.x, engine::kVecRight) *
                              glm::angleAxis(r.z, engine::kVecForward);
    const engine::Quat got = engine::quatFromEuler(e);
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << e.x << " " << e.y << " " << e.z << ": " << got.w << " " << got.x << " " << got.y << " "
        << got.z;
  }
}

TEST(Math, SlerpOfPointsInterpolatesDirectionAndLength) {
  const engine::Vec3 a{10, 0, 0}, b{0, 0, 20};
  const engine::Vec3 mid = engine::slerpPoints(a, b, 0.5f);
  // The lengths 10 and 20 blend to 15 at the halfway point, where a straight blend of the points
  // would give about 11.2. Equal x and z show that the direction is halfway too.
  EXPECT_NEAR(glm::length(mid), 15.0f, 1e-4f);
  EXPECT_NEAR(mid.x, mid.z, 1e-4f);
  // A factor above 1 is clamped, so 2.0 gives the end point exactly.
  EXPECT_EQ(engine::slerpPoints(a, b, 2.0f), b);
}

TEST(Math, PerlinNoiseIsSmoothAndInRange) {
  float prev = engine::perlinNoise(1.3f, 0.0f);
  for (int i = 1; i < 200; ++i) {
    const float v = engine::perlinNoise(1.3f, i * 0.01f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    // Neighbouring samples are 0.01 apart, so a jump at a cell border would show up as a larger
    // difference.
    EXPECT_LT(std::abs(v - prev), 0.05f);
    prev = v;
  }
  // Both points have the same fractional parts, so this fails if the noise merely repeats in each
  // cell, or is constant.
  EXPECT_NE(engine::perlinNoise(0.5f, 3.7f), engine::perlinNoise(2.5f, 3.7f));
}

}  // namespace

// A key hashes by its bytes alone, whatever lies after it in memory, and every byte counts: at
// each length (around the eight-byte steps of the mixing) changing any one byte changes the hash.
TEST(TextKeyHash, EveryByteOfTheKeyAndNothingAfterItCounts) {
  const engine::TextKeyHash hash;
  const std::string text = "Gun7_PowerUpgradingPrice_and_more_bytes";
  // Starts with the empty key and passes 8, 16 and 24, so lengths just below, at and just above
  // each eight-byte step are covered.
  for (size_t n = 0; n <= 26; ++n) {
    const std::string key = text.substr(0, n);
    std::string before = key + "XXXXXXXX", after = key + "YYYYYYYY";
    // The view ends at n but the string goes on, so a hash that reads past the end or relies on a
    // terminating zero gives a different result.
    EXPECT_EQ(hash(std::string_view(before).substr(0, n)), hash(key)) << n;
    EXPECT_EQ(hash(std::string_view(after).substr(0, n)), hash(key)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string changed = key;
      // Flipping one bit guarantees a byte different from the original, whatever it was.
      changed[i] = static_cast<char>(changed[i] ^ 0x20);
      EXPECT_NE(hash(changed), hash(key)) << "length " << n << ", byte " << i;
    }
  }
}

TEST(Parallel, EveryIndexIsDoneOnceWhateverTheThreads) {
  struct Case {
    size_t count, threads;
  };
  // Covers no work at all, fewer items than threads, a single thread, and a count that does not
  // divide evenly: 1000 is 7 times 142 with 6 left over.
  for (const Case c : {Case{0, 4}, Case{1, 8}, Case{3, 8}, Case{1000, 1}, Case{1000, 7}}) {
    // Counters are atomic because several threads may write them. The vector gets its full size at
    // once, since atomics cannot be moved by a later growth.
    std::vector<std::atomic<int>> calls(c.count);
    engine::forEachIndex(c.count, c.threads, [&](size_t i) { ++calls[i]; });
    for (size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << c.count << " on " << c.threads;
  }
  // An explicit number is kept as it is; 0 lets the function choose, within 1 to 8.
  EXPECT_EQ(engine::workerThreads(3), 3u);
  EXPECT_GE(engine::workerThreads(0), 1u);
  EXPECT_LE(engine::workerThreads(0), 8u);
}
