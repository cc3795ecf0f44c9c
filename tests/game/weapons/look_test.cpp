// The look: the pitch limits with recoil, aim sensitivity and the stored settings, the recoil's
// fall-back, the horizontal look, and the rotation copier.
#include <gtest/gtest.h>

#include "weapons_fixture.h"

namespace {

class Look : public weapons_test::WeaponsFixture {
 protected:
  // With sniperSlot at -1 the one slot gets a Probe, so no firearm's own recoil or aiming disturbs
  // the angles measured here.
  void SetUp() override {
    buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0});
    frames(4);  // past the frames that follow the pointer's capture
  }
  // Heading from +Z towards +X: a forward of (1, 0, 0) gives atan2(1, 0), which is 90 degrees.
  static float yawOf(const engine::Vec3& f) { return glm::degrees(std::atan2(f.x, f.z)); }
  // Read back from the camera's forward vector, so it gives the smoothed pitch on screen, while
  // rotationY is the target the camera moves towards.
  float pitch() {
    const engine::Vec3 f = camera->transform().forward();
    return glm::degrees(std::asin(f.y));
  }
};

TEST(LookClamp, AnglesWrapOnceThenClamp) {
  EXPECT_FLOAT_EQ(game::camerarotate::ClampAngle(80, -70, 70), 70);
  // -400 + 360 = -40 lies within the limits. Clamping before the wrap would give -70 instead.
  EXPECT_FLOAT_EQ(game::camerarotate::ClampAngle(-400, -70, 70), -40);
  EXPECT_FLOAT_EQ(game::camerarotate::ClampAngle(380, -70, 70), 20);
}

TEST_F(Look, DraggingUpStopsAtTheLimitAndARecoilThereIsClampedToo) {
  // At 6 degrees a frame the limit is reached within about a dozen frames; the rest of the second
  // pushes against it.
  axis("Mouse Y", 1);
  advance(1.0f);
  axis("Mouse Y", 0);
  frames(1);
  EXPECT_NEAR(look().rotationY, 70, 0.1f);
  // The kick asks for 75 and is cut to 70, yet its fall-back still takes off the full 5, which
  // leaves 65.
  look().dorecoil(5);
  float highest = 0;
  for (int f = 0; f < 60; ++f) {
    frames(1);
    highest = std::max(highest, pitch());
    EXPECT_LE(look().rotationY, 70.05f) << "clamped from the next frame on";
  }
  EXPECT_LE(highest, 70.5f);
  EXPECT_NEAR(look().rotationY, 65, 1.3f)
      << "(the idle sway wanders about a degree) the kick's fall-back lowers the clamped pitch";
}

TEST_F(Look, AimingLowersTheSensitivityAndStopsTheSwayAndTheStoredMultiplierApplies) {
  frames(1);
  EXPECT_FLOAT_EQ(look().sensitivityY, 6);
  EXPECT_FLOAT_EQ(look().idleSway, 0.01f);
  hold("Aim", true);
  frames(1);
  EXPECT_FLOAT_EQ(look().sensitivityY, 2);
  EXPECT_FLOAT_EQ(look().idleSway, 0);
  hold("Aim", false);
  game::PlayerPrefsHandler(*world).store().setFloat("lookSensitivity", 2.0f);
  // Both values are stored before the second component is added, because its settings are checked
  // straight after, with no frame in between.
  game::PlayerPrefsHandler(*world).SetBool("invertLook", true);
  engine::GameObject& other = make("Other");
  auto& second = other.addComponent<game::camerarotate>();
  EXPECT_FLOAT_EQ(second.settings().sensitivity, 2);
  EXPECT_TRUE(second.settings().invert);
  frames(4);
  const float before = second.rotationY;
  axis("Mouse Y", 0.5f);
  frames(2);
  axis("Mouse Y", 0);
  // Two frames x 0.5 x 6, doubled by the stored multiplier and negated by the inversion, make -12
  // degrees.
  EXPECT_NEAR(second.rotationY - before, -2 * 0.5f * 6 * 2, 0.05f) << "inverted, doubled";
  game::PlayerPrefsHandler(*world).store().setFloat("lookSensitivity", 99.0f);
  EXPECT_FLOAT_EQ(game::LookSettings::read(*world).sensitivity, 5) << "kept to its range";
}

TEST_F(Look, TwoRecoilsAHundredthApartAddUpAndEachFallsBackAfterItsOwnDelay) {
  frames(2);
  const float start = look().rotationY;
  look().dorecoil(5);
  frames(1);
  look().dorecoil(5);
  EXPECT_NEAR(look().rotationY - start, 10, 0.05f);
  // Each kick falls back 5 frames' time after it: two separate drops of 5, a frame apart.
  std::vector<int> drops;
  float last = look().rotationY;
  for (int f = 1; f <= 12; ++f) {
    frames(1);
    // A fall-back takes 5 off in one frame, while the sway moves far less, so 4 separates them.
    // Kicks falling back together would count as one drop.
    if (last - look().rotationY > 4) drops.push_back(f);
    last = look().rotationY;
  }
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1] - drops[0], 1);
  EXPECT_NEAR(look().rotationY - start, 0, 0.05f);
}

TEST_F(Look, WithoutKickBackTheSmoothingClosesAnEighthOfTheGapPerFrame) {
  frames(2);
  look().rotationY = 20;
  // Without sway the target stays at 20 during the measured frame; from a pitch near 0 the step is
  // about 4.2 degrees.
  look().idleSway = 0;
  const float before = pitch();
  frames(1);
  const float after = pitch();
  // 12.5 x 1/60 of the way from the current pitch to the target.
  EXPECT_NEAR(after - before, (20 - before) * 12.5f / 60, 0.3f);
}

TEST_F(Look, TheHorizontalLookTurnsTheBodyByTheAxisTimesTheSensitivity) {
  auto& turn = *player->getComponent<game::playerrotate>();
  axis("Mouse X", 0.5f);
  frames(3);
  axis("Mouse X", 0);
  // With the axis back at zero, this extra frame must add nothing to the 9 degrees.
  frames(1);
  EXPECT_NEAR(turn.yaw(), 9, 0.01f) << "three frames of 0.5 x 6 degrees";
  EXPECT_NEAR(yawOf(player->transform().forward()), 9, 0.01f);
}

TEST_F(Look, TheCopierTakesTheTargetsHeadingAndRollWithAFixedPitch) {
  engine::GameObject& target = make("Target");
  target.transform().setEulerAngles({30, 90, 10});
  engine::GameObject& o = make("Copier");
  // The copier stays inactive until its target is set, so it starts with the target in place.
  o.setActive(false);
  o.addComponent<game::rotationCopier>().target = &target.transform();
  o.setActive(true);
  advance(0.12f);
  const engine::Vec3 e = o.transform().eulerAngles();
  // 352 is -8 degrees in the 0 to 360 range; the target's own pitch of 30 does not come through.
  EXPECT_NEAR(e.x, 352, 0.1f);
  EXPECT_NEAR(e.y, 90, 0.1f);
  EXPECT_NEAR(e.z, 10, 0.1f);
}

}  // namespace
