// Time, the fixed physics step, the shared random generator and the math helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace {

TEST(Time, FixedStepsAccumulateAndStopAtTimeScaleZero) {
  engine::Time t;
  int steps = 0;
  auto frame = [&](float dt) {
    t.beginFrame(dt);
    t.runFixedSteps([&] {
      ++steps;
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
  t.beginFrame(5.0f);
  t.runFixedSteps([&] { ++steps; });
  EXPECT_LE(steps, 17);
  EXPECT_NEAR(t.realtimeSinceStartup(), 5.0, 1e-6);
}

TEST(Random, IsDeterministicForASeedAndRespectsItsBounds) {
  engine::Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.next();
    EXPECT_EQ(x, b.next());
    differs |= x != c.next();
  }
  EXPECT_TRUE(differs);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = a.range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3) << "the upper end is excluded";
    seen.insert(v);
    const float f = a.range(2.0f, 5.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 5.0f);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(a.range(5, 5), 5);
  EXPECT_EQ(a.range(5, 2), 5);
  a.initState(42);
  engine::Random fresh(42);
  EXPECT_EQ(a.next(), fresh.next());
}

TEST(Random, FloatsReachBothEnds) {
  EXPECT_EQ(engine::Random::unitFromBits(0), 0.0f);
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
    EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  EXPECT_NEAR(engine::eulerFromQuat(engine::quatFromEuler({20, 100, 0})).x, 20, 1e-3);
  EXPECT_NEAR(engine::eulerFromQuat(engine::quatFromEuler({-10, 100, 0})).x, 350, 1e-3);
}

TEST(Math, SlerpOfPointsInterpolatesDirectionAndLength) {
  const engine::Vec3 a{10, 0, 0}, b{0, 0, 20};
  const engine::Vec3 mid = engine::slerpPoints(a, b, 0.5f);
  EXPECT_NEAR(glm::length(mid), 15.0f, 1e-4f);
  EXPECT_NEAR(mid.x, mid.z, 1e-4f);
  EXPECT_EQ(engine::slerpPoints(a, b, 2.0f), b);
}

TEST(Math, PerlinNoiseIsSmoothAndInRange) {
  float prev = engine::perlinNoise(1.3f, 0.0f);
  for (int i = 1; i < 200; ++i) {
    const float v = engine::perlinNoise(1.3f, i * 0.01f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    EXPECT_LT(std::abs(v - prev), 0.05f);
    prev = v;
  }
  EXPECT_NE(engine::perlinNoise(0.5f, 3.7f), engine::perlinNoise(2.5f, 3.7f));
}

}  // namespace
