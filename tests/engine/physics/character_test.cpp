// The character mover: landing, sliding along walls, steps, slopes, crouching, its velocity,
// and how it meets rays, triggers and bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "physics_fixture.h"

namespace {

using engine::CollisionFlags;
using engine::LayerMask;
using engine::Vec3;
using physics_testing::PhysicsFixture;

// Drives a CharacterController in small known moves through scenes of boxes and compares where it
// ends, its flags and its velocity with figures worked out from the box sizes. The fixture's
// constructor lays the ground, so a test adds just its own obstacles and the player. Most movement
// goes through walk, which adds gravity, calls Move and runs one physics step; its fall speed and
// last flags stay in the fixture between calls. Tests that want a Move without gravity, or its
// direct result, call Move themselves and leave that shared state as it was. Parameterised suites
// put cases on both sides of a limit.
constexpr float kGravity = 9.81f;

class Character : public PhysicsFixture {
 protected:
  Character() {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});  // top at y = 0
  }
  // The object's position is the feet, not the middle of the shape, so heights read from pos(cc)
  // compare directly with the top faces of boxes.
  engine::CharacterController& player(const Vec3& feet) {
    return place("Player", feet).addComponent<engine::CharacterController>();
  }
  /// Walks like the game does: `perStep` horizontally each frame, falling with gravity.
  void walk(engine::CharacterController& cc, const Vec3& perStep, int frames) {
    for (int i = 0; i < frames; ++i) {
      // On the ground the speed is held at -1 m/s, which presses the player down 2 cm a frame at a
      // 0.02 s step and so keeps finding the ground. In the air it builds up from the previous
      // value: from 0, the first frame gives -0.196 m/s and a move of about 4 mm.
      fall_ = cc.isGrounded() ? -1.0f : fall_ - kGravity * kStep;
      last_ = cc.Move(perStep + Vec3(0, fall_ * kStep, 0));
      steps(1);
    }
  }
  /// A box whose top face passes through (0, 0, 2) and climbs towards +z at `degrees`.
  void ramp(float degrees) {
    // The top face's normal is (0, cos a, -sin a), so the centre lies half the thickness from (0,
    // 0, 2) against it. At 30 degrees that is (0, -0.433, 2.25). The half of the face before z = 2
    // is below the ground, which leaves no lip at the foot of the ramp.
    const float a = glm::radians(degrees);
    box("Ramp", {0, -0.5f * std::cos(a), 2 + 0.5f * std::sin(a)}, {6, 1, 20}, {-degrees, 0, 0});
  }
  // Carried from one walk to the next and reset only by a frame that begins grounded, so a fall
  // can go on across two calls.
  float fall_ = 0;
  CollisionFlags last_ = CollisionFlags::None;
};

TEST_F(Character, LandsFromAFallAndReportsGrounded) {
  engine::CharacterController& cc = player({0, 3, 0});
  walk(cc, {0, 0, 0}, 1);
  EXPECT_FALSE(cc.isGrounded());
  EXPECT_EQ(last_, CollisionFlags::None);
  // Falling 3 m takes about 0.78 s, or 39 frames, so 60 leave time to settle.
  walk(cc, {0, 0, 0}, 60);
  EXPECT_TRUE(cc.isGrounded());
  EXPECT_TRUE(engine::hasFlag(cc.collisionFlags(), CollisionFlags::Below));
  // It keeps its skin width above the ground.
  EXPECT_NEAR(pos(cc).y, cc.skinWidth, 0.01f);
  EXPECT_NEAR(pos(cc).x, 0, 1e-4f);
  EXPECT_NEAR(cc.velocity().y, 0, 0.05f);
}

TEST_F(Character, SlidesAlongAWallKeepingTheAlongWallPart) {
  box("Wall", {2, 2, 0}, {1, 4, 40});  // face at x = 1.5
  engine::CharacterController& cc = player({0, 0, 0});
  walk(cc, {0, 0, 0}, 5);
  walk(cc, {0.05f, 0, 0.05f}, 100);  // into the wall at 45 degrees
  EXPECT_TRUE(engine::hasFlag(last_, CollisionFlags::Sides));
  // The two bounds leave a gap to the wall of between zero and two skin widths, so both entering
  // the wall and stopping well short of it fail.
  EXPECT_LE(pos(cc).x, 1.5f - cc.radius);
  EXPECT_GT(pos(cc).x, 1.5f - cc.radius - 2 * cc.skinWidth);
  // The full 5 m along z must remain: the wall may take the x part of the motion but must not slow
  // the rest.
  EXPECT_NEAR(pos(cc).z, 100 * 0.05f, 0.05f);
  EXPECT_TRUE(cc.isGrounded());
}

struct StepCase {
  const char* name;
  float height;
  bool climbs;
};

class Steps : public Character, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, ClimbsStepsUpToStepOffsetAndStopsAtHigherOnes) {
  const float h = GetParam().height;
  box("Step", {0, h / 2, 5.5f}, {4, h, 9});  // front face at z = 1
  engine::CharacterController& cc = player({0, 0, 0});
  // The cases of 0.28 and 0.45 m only lie on either side of the limit while the default is 0.3, so
  // a changed default stops the test here.
  ASSERT_FLOAT_EQ(cc.stepOffset, 0.3f);
  walk(cc, {0, 0, 0}, 5);
  walk(cc, {0, 0, 0.05f}, 60);
  if (GetParam().climbs) {
    // 60 frames of 5 cm make 3 m, so climbing must cost no forward distance.
    EXPECT_NEAR(pos(cc).z, 3, 0.05f);
    EXPECT_NEAR(pos(cc).y, h + cc.skinWidth, 0.02f);
    EXPECT_TRUE(cc.isGrounded());
  } else {
    EXPECT_LE(pos(cc).z, 1 - cc.radius);
    EXPECT_NEAR(pos(cc).y, cc.skinWidth, 0.02f);
    EXPECT_TRUE(engine::hasFlag(last_, CollisionFlags::Sides));
  }
}

INSTANTIATE_TEST_SUITE_P(All, Steps,
                         ::testing::Values(StepCase{"LowKerb", 0.15f, true},
                                           StepCase{"JustBelowStepOffset", 0.28f, true},
                                           StepCase{"AboveStepOffset", 0.45f, false}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           // GoogleTest builds the test's name from this, so a case name must be
                           // unique in its suite and hold only letters, digits or underscores.
                           return std::string(info.param.name);
                         });

struct SlopeCase {
  const char* name;
  float degrees;
  bool walkable;  // within the 45 degree slope limit
};

class Slopes : public Character, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(Slopes, WalksUpGentleSlopesAndIsRefusedSteepOnes) {
  ramp(GetParam().degrees);
  engine::CharacterController& cc = player({0, 0, 0});
  walk(cc, {0, 0, 0}, 5);
  walk(cc, {0, 0, 0.05f}, 80);  // 4 m towards the ramp, which starts at z = 2
  if (GetParam().walkable) {
    EXPECT_GT(pos(cc).z, 3.0f);
    // A loose lower bound, the ramp's height one radius behind the player. With a radius of 0.5 at
    // z = 4 on 30 degrees it is 1.5 x 0.577 = 0.87 m.
    EXPECT_GT(pos(cc).y, (pos(cc).z - 2 - cc.radius) * std::tan(glm::radians(GetParam().degrees)));
    EXPECT_TRUE(cc.isGrounded());
  } else {
    EXPECT_LT(pos(cc).z, 2);
    EXPECT_LT(pos(cc).y, 0.3f);
  }
}

TEST_P(Slopes, SlidesDownSlopesSteeperThanTheLimit) {
  ramp(GetParam().degrees);
  // Just above the ramp's surface, 2 m up it.
  const float z = 2 + 2 / std::tan(glm::radians(GetParam().degrees));
  // The surface is at y = 2 here, at z = 5.46 for 30 degrees and 3.15 for 60. The extra 0.8 m is
  // needed because a round bottom touches a slope beside its lowest point, so the feet rest higher
  // above a steeper face.
  engine::CharacterController& cc = player({0, 2.8f, z});
  walk(cc, {0, 0, 0}, 25);
  if (GetParam().walkable) {
    EXPECT_NEAR(pos(cc).z, z, 0.02f) << "stands on it";
    EXPECT_TRUE(cc.isGrounded());
  } else {
    EXPECT_LT(pos(cc).z, z - 0.3f) << "slid down";
    EXPECT_FALSE(cc.isGrounded());
  }
}

INSTANTIATE_TEST_SUITE_P(All, Slopes,
                         ::testing::Values(SlopeCase{"Gentle30", 30, true},
                                           SlopeCase{"Steep60", 60, false}),
                         [](const ::testing::TestParamInfo<SlopeCase>& info) {
                           return std::string(info.param.name);
                         });

struct DropCase {
  const char* name;
  float drop;
  bool snaps;  // within stepOffset: walking keeps to the ground
};

class Drops : public Character, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, WalkingOffALedgeKeepsToTheGroundOnlyDownAStep) {
  const float d = GetParam().drop;
  box("Landing", {0, d / 2, -3}, {4, d, 6});  // ends at z = 0
  engine::CharacterController& cc = player({0, d, -1});
  walk(cc, {0, 0, 0}, 10);
  ASSERT_TRUE(cc.isGrounded());
  // Gathered over the whole walk, since a player that left the ground for one frame at the edge
  // and landed again would still end grounded.
  bool alwaysGrounded = true;
  for (int i = 0; i < 40; ++i) {
    cc.Move({0, 0, 0.05f});  // no gravity: only keeping to the ground brings it down
    alwaysGrounded = alwaysGrounded && cc.isGrounded();
    steps(1);
  }
  EXPECT_GT(pos(cc).z, 0.9f);
  if (GetParam().snaps) {
    EXPECT_TRUE(alwaysGrounded);
    EXPECT_NEAR(pos(cc).y, cc.skinWidth, 0.02f);
  } else {
    // It rolls over the edge as far as the slope limit allows, then is left to fall.
    EXPECT_FALSE(cc.isGrounded());
    // A round bottom that has turned about the edge by an angle has sunk by radius x (1 - cos
    // angle). At 45 degrees that is 0.29 of the radius, or 0.146 m for a radius of 0.5, so this is
    // the lowest the feet may get.
    EXPECT_GT(pos(cc).y, d + cc.skinWidth - cc.radius * (1 - std::cos(glm::radians(45.0f))));
    EXPECT_LT(pos(cc).y, d + cc.skinWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, Drops, ::testing::Values(DropCase{"Step", 0.25f, true}, DropCase{"Ledge", 1.0f, false}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(Character, CrouchingLetsItPassUnderALowCeiling) {
  box("Beam", {0, 2.0f, 3}, {4, 1, 1});  // underside at y = 1.5
  engine::CharacterController& cc = player({0, 0, 0});
  walk(cc, {0, 0, 0}, 5);
  walk(cc, {0, 0, 0.05f}, 40);
  EXPECT_LT(pos(cc).z, 2.5f - cc.radius);
  EXPECT_TRUE(engine::hasFlag(last_, CollisionFlags::Sides));
  // Height and centre change together: a centre at half the height keeps the bottom of the shape
  // at the feet (0.5 - 1 / 2 = 0). With the old centre the shape would shrink about its middle and
  // its bottom would leave the ground.
  cc.height = 1;
  cc.center = {0, 0.5f, 0};
  walk(cc, {0, 0, 0.05f}, 60);
  // The beam's far face is at z = 3.5, so this is reached only by coming out on the other side.
  EXPECT_GT(pos(cc).z, 4.5f);
}

TEST_F(Character, JumpingIntoACeilingStopsAtItAndReportsAbove) {
  box("Ceiling", {0, 3, 0}, {4, 1, 4});  // underside at y = 2.5
  engine::CharacterController& cc = player({0, 0, 0});
  walk(cc, {0, 0, 0}, 5);
  // Called directly to get the flags of the upward move itself; walk would add its downward press
  // to the motion.
  const CollisionFlags flags = cc.Move({0, 1.0f, 0});
  EXPECT_TRUE(engine::hasFlag(flags, CollisionFlags::Above));
  EXPECT_FALSE(cc.isGrounded());
  EXPECT_NEAR(pos(cc).y + cc.height, 2.5f - cc.skinWidth, 0.01f);
}

TEST_F(Character, VelocityIsTheActualMotionOverTheFrame) {
  box("Wall", {0, 1, 3}, {4, 2, 1});  // face at z = 2.5
  engine::CharacterController& cc = player({0, 0, 0});
  walk(cc, {0, 0, 0}, 5);
  cc.Move({0.1f, -0.01f, 0});
  EXPECT_NEAR(cc.velocity().x, 0.1f / kStep, 1e-3f);
  EXPECT_NEAR(cc.velocity().y, 0, 1e-3f) << "the ground took the downward part";
  // Asks for 25 m/s, and 5 m in total with the wall 2.5 m away, so the last frames are fully
  // blocked and a velocity taken from the request would show.
  walk(cc, {0, 0, 0.5f}, 10);
  EXPECT_NEAR(cc.velocity().z, 0, 1e-3f) << "standing against the wall";
}

TEST_F(Character, IsSeenByRaysAndTriggersAndPushesNothing) {
  engine::BoxCollider& zone = box("Zone", {0, 1, 3}, {2, 2, 1});
  zone.isTrigger = true;
  recorder(zone);
  engine::Rigidbody& crate = body(box("Crate", {0, 0.5f, 6}));
  engine::CharacterController& cc = player({0, 0, 0});
  // Lets both the player and the crate settle first, so that the crate's own landing is not
  // mistaken for a push.
  walk(cc, {0, 0, 0}, 30);
  const Vec3 crateAtRest = pos(crate);

  engine::RaycastHit hit;
  ASSERT_TRUE(physics().raycast({5, 1, 0}, {-1, 0, 0}, 10, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &cc);
  EXPECT_NEAR(hit.point.x, cc.radius, 1e-3f);
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_FALSE(cc.isStaticGeometry());

  walk(cc, {0, 0, 0.1f}, 80);  // through the zone and into the crate
  // Exactly one: the player overlaps the zone for many frames, and staying inside must not report
  // entering again.
  EXPECT_EQ(std::count(contactLines().begin(), contactLines().end(), "Zone.enter:Player"), 1);
  EXPECT_EQ(std::count(contactLines().begin(), contactLines().end(), "Zone.exit:Player"), 1);
  EXPECT_LT(pos(cc).z, 5.5f - cc.radius);
  EXPECT_NEAR(glm::length(pos(crate) - crateAtRest), 0, 1e-3f);
}

// Standing still repeats the same sweeps frame after frame, and the mover reuses their results;
// any change to the ground under it must still be seen by the next Move.
struct GroundChange {
  const char* name;
  std::function<void(engine::BoxCollider& ground, engine::PhysicsWorld& physics)> change;
  // True for the changes that put the top face at y = -0.005, false for those that take the ground
  // away from the player altogether.
  bool stays;  // on (lowered) ground, else it falls
};

// GoogleTest finds this overload when it prints a parameter, and shows the case's name instead of
// the raw bytes of a struct holding a std::function.
void PrintTo(const GroundChange& c, std::ostream* os) { *os << c.name; }

class StandingStill : public Character, public ::testing::WithParamInterface<GroundChange> {};

TEST_P(StandingStill, SeesTheGroundUnderItChange) {
  engine::BoxCollider& ground = *world->find("Ground")->getComponent<engine::BoxCollider>();
  engine::CharacterController& cc = player({0, 0, 0});
  // Long enough to land and then repeat the same move, so that there are earlier results to reuse
  // when the ground changes.
  walk(cc, {0, 0, 0}, 30);
  ASSERT_TRUE(cc.isGrounded());
  const float before = pos(cc).y;
  GetParam().change(ground, physics());
  steps(1);  // the physics takes the change in
  walk(cc, {0, 0, 0}, 2);
  if (GetParam().stays) {
    EXPECT_TRUE(cc.isGrounded());
    EXPECT_NEAR(before - pos(cc).y, 0.005f, 1e-3f) << "follows the ground 5 mm down";
  } else {
    EXPECT_FALSE(cc.isGrounded());
    // Further than the 5 mm of the lowered cases, so following the ground cannot pass for falling.
    // Two free frames, at -1 and then about -1.2 m/s, drop it some 44 mm.
    EXPECT_LT(pos(cc).y, before - 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, StandingStill,
    ::testing::Values(
        GroundChange{"Lowered",
                     [](engine::BoxCollider& g, engine::PhysicsWorld&) {
                       g.transform().setPosition({0, -0.505f, 0});
                     },
                     true},
        GroundChange{"Thinner",
                     [](engine::BoxCollider& g, engine::PhysicsWorld&) {
                       // Shrinks about the centre, so the top goes to -0.5 + 0.99 / 2 = -0.005,
                       // the same 5 mm as the lowered case but without moving the object.
                       g.size = {40, 0.99f, 40};
                     },
                     true},
        GroundChange{"OnALayerItIgnores",
                     [](engine::BoxCollider& g, engine::PhysicsWorld& p) {
                       // Turning the pair of layers off does nothing to the ground until the next
                       // line moves it to layer 9; the player is on layer 0.
                       p.setLayerCollision(0, 9, false);
                       g.gameObject().setLayer(9);
                     },
                     false},
        GroundChange{"MadeATrigger",
                     [](engine::BoxCollider& g, engine::PhysicsWorld&) { g.isTrigger = true; },
                     false},
        GroundChange{"Disabled",
                     [](engine::BoxCollider& g, engine::PhysicsWorld&) { g.setEnabled(false); },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
