// The value-animation service: position shakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"
#include "support/world_fixture.h"

namespace {

using engine::Tween;
using engine::Vec3;

class Shakes : public testing_support::WorldFixture {
 protected:
  // Both members are references, so they are bound here, after the base fixture has built the
  // world.
  Shakes() : tween(Tween::of(*world)), target(make("Camera").transform()) {
    target.setLocalPosition(kRest);
  }
  static constexpr Vec3 kRest{1.5f, -2.25f, 7};
  Tween& tween;
  engine::Transform& target;
};

TEST_F(Shakes, JittersWithinTheStrengthAndReturnsExactlyToTheStart) {
  tween.shakePosition(target, 0.5f, {0.3f, 0.3f, 0});
  int moved = 0;
  float early = 0, late = 0;      // largest offsets in the first and the last fifth
  for (int f = 0; f < 29; ++f) {  // a little under 0.5 s of game time
    frames(1);
    const Vec3 d = target.localPosition() - kRest;
    EXPECT_LE(std::fabs(d.x), 0.3f + 1e-5f);
    EXPECT_LE(std::fabs(d.y), 0.3f + 1e-5f);
    EXPECT_EQ(target.localPosition().z, kRest.z);  // no strength on z: z never moves
    const float len = glm::length(d);
    // Counting the frames that really moved keeps a shake that does nothing from passing the
    // limits above.
    if (len > 1e-4f) ++moved;
    if (f < 10) early = std::max(early, len);
    if (f >= 22) late = std::max(late, len);
  }
  EXPECT_GT(moved, 20);
  // Compares the largest offset of frames 0 to 9 with that of frames 22 to 28.
  EXPECT_LT(late, early * 0.7f);  // the offsets die down
  EXPECT_TRUE(tween.isShaking(target));
  frames(2);
  EXPECT_EQ(target.localPosition(), kRest);  // exactly, not nearly
  EXPECT_FALSE(tween.isShaking(target));
  EXPECT_EQ(tween.activeCount(), 0u);
}

// Each new shake starts while the target is off its rest position. If it took that spot as its
// start, the error would add up over the rounds, so the original rest position has to carry over.
TEST_F(Shakes, ANewShakeReplacesTheRunningOneWithoutDrifting) {
  for (int round = 0; round < 6; ++round) {
    tween.shakePosition(target, 0.3f, {1, 1, 1}, 20, 180);
    frames(7);  // replaced long before it ends, while it is off its rest position
    ASSERT_NE(target.localPosition(), kRest) << round;
    EXPECT_EQ(tween.activeCount(), 1u);
  }
  frames(30);
  EXPECT_EQ(target.localPosition(), kRest);
}

TEST_F(Shakes, FollowsGameTimeSoAPausedGameHoldsTheShake) {
  tween.shakePosition(target, 0.2f, {1, 0, 0});
  frames(3);
  world->time().setTimeScale(0);
  const Vec3 held = target.localPosition();
  // These frames would outlast the 0.2 s shake if it ran on real time.
  frames(30);
  EXPECT_EQ(target.localPosition(), held);
  world->time().setTimeScale(1);
  frames(12);
  EXPECT_EQ(target.localPosition(), kRest);
}

TEST_F(Shakes, KillRestoresTheRestPositionAndADestroyedTargetEndsItsShake) {
  tween.shakePosition(target, 1, {1, 1, 0});
  frames(4);
  EXPECT_TRUE(tween.kill(target));
  EXPECT_EQ(target.localPosition(), kRest);
  // The first kill removed the shake, so a second finds nothing and reports false.
  EXPECT_FALSE(tween.kill(target));
  frames(2);
  EXPECT_EQ(target.localPosition(), kRest);

  engine::GameObject& other = make("Hit marker");
  tween.shakePosition(other.transform(), 1, {1, 1, 0});
  frames(2);
  // The target goes away in mid-shake. The next frame must drop the entry without writing to it or
  // logging an error.
  world->destroyNow(other);
  frames(1);
  EXPECT_EQ(tween.activeCount(), 0u);
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

TEST_F(Shakes, BadArgumentsDoNothingHarmful) {
  // A duration of zero or NaN starts no shake at all.
  tween.shakePosition(target, 0, {1, 1, 1});
  tween.shakePosition(target, std::nanf(""), {1, 1, 1});
  EXPECT_EQ(tween.activeCount(), 0u);
  // Here the duration is valid, so the shake may run, but the NaN strength must never reach the
  // position.
  tween.shakePosition(target, 0.2f, {std::nanf(""), 1, 0}, -5, 1e9f);
  for (int f = 0; f < 20; ++f) {
    frames(1);
    EXPECT_FALSE(std::isnan(target.localPosition().x));
  }
  EXPECT_EQ(target.localPosition(), kRest);
  // Points per shake are bounded: these asked for billions of billions.
  tween.shakePosition(target, 1e9f, {1, 1, 0}, INT32_MAX);
  tween.shakePosition(target, 3e38f, {1, 1, 0}, 10);
  // Reaching this line at all is part of the test: building points in proportion to the duration
  // would exhaust time or memory.
  frames(2);
  EXPECT_TRUE(tween.isShaking(target));
  EXPECT_TRUE(tween.kill(target));
  EXPECT_EQ(target.localPosition(), kRest);
}

}  // namespace
