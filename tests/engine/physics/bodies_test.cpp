// Rigid bodies: force modes, relative forces and torques, falling and resting, bodies formed by
// several colliders, kinematic bodies, teleports, removing the body, and repeatable results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics_fixture.h"

namespace {

using engine::ForceMode;
using engine::LayerMask;
using engine::RaycastHit;
using engine::Vec3;
using physics_testing::PhysicsFixture;

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

struct ForceCase {
  const char* name;
  ForceMode mode;
  float value;     // along x, on a body of mass 2, for one step
  float velocity;  // expected afterwards
};

class ForceModes : public PhysicsFixture, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityAsTheirModeSays) {
  engine::Rigidbody& rb = body(sphere("Ball", {0, 0, 0}), 2, false);
  rb.AddForce({GetParam().value, 0, 0}, GetParam().mode);
  steps(1);
  expectNear(rb.velocity(), {GetParam().velocity, 0, 0}, 1e-5f, "velocity");
  // The step moves the body by its new velocity, and its object with it.
  EXPECT_NEAR(pos(rb).x, GetParam().velocity * kStep, 1e-5f);
  steps(1);
  EXPECT_NEAR(rb.velocity().x, GetParam().velocity, 1e-5f) << "forces last one step";
}

INSTANTIATE_TEST_SUITE_P(
    All, ForceModes,
    ::testing::Values(ForceCase{"Force", ForceMode::Force, 100, 100 / 2.0f * 0.02f},
                      ForceCase{"Acceleration", ForceMode::Acceleration, 10, 10 * 0.02f},
                      ForceCase{"Impulse", ForceMode::Impulse, 5, 2.5f},
                      ForceCase{"VelocityChange", ForceMode::VelocityChange, 5, 5}),
    [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

class Bodies : public PhysicsFixture {
 protected:
  /// A ground whose top face is at y = 0.
  engine::BoxCollider& ground() { return box("Ground", {0, -0.5f, 0}, {20, 1, 20}); }
};

TEST_F(Bodies, RelativeForcesAndTorquesFollowTheBodysRotation) {
  struct Case {
    Vec3 euler;
    Vec3 velocity;  // of a relative impulse (0, 0, 4) on mass 2
    Vec3 spin;      // of a relative velocity change (0, 3, 0) of the angular velocity
  } cases[] = {
      {{0, 0, 0}, {0, 0, 2}, {0, 3, 0}},
      {{0, 90, 0}, {2, 0, 0}, {0, 3, 0}},  // turned right: forward is +x
      {{0, -90, 0}, {-2, 0, 0}, {0, 3, 0}},
      {{90, 0, 0}, {0, -2, 0}, {0, 0, 3}},  // pitched down: forward is -y, up is +z
  };
  for (const Case& c : cases) {
    engine::Rigidbody& rb = body(box("Crate", {0, 0, 0}, {1, 1, 1}, c.euler), 2, false);
    rb.AddRelativeForce({0, 0, 4}, ForceMode::Impulse);
    expectNear(rb.velocity(), c.velocity, 1e-5f, "velocity");
    rb.AddRelativeTorque({0, 3, 0}, ForceMode::VelocityChange);
    expectNear(rb.angularVelocity(), c.spin, 1e-4f, "spin");
    world->destroyNow(rb.gameObject());
  }
}

TEST_F(Bodies, ForceAtAPointOffTheCentreAlsoTurnsTheBody) {
  // A solid sphere of mass 1 and radius 0.5 has inertia 2/5 m r^2 = 0.1.
  engine::Rigidbody& rb = body(sphere("Ball", {0, 0, 0}), 1, false);
  rb.AddForceAtPosition({0, 0, 2}, {1, 0, 0}, ForceMode::Impulse);
  expectNear(rb.velocity(), {0, 0, 2}, 1e-5f, "velocity");
  // r x F = (1, 0, 0) x (0, 0, 2) = (0, -2, 0), over the inertia.
  expectNear(rb.angularVelocity(), {0, -20, 0}, 1e-3f, "spin");
  EXPECT_NEAR(rb.worldCenterOfMass().x, 0, 1e-6f);
}

TEST_F(Bodies, KinematicBodiesIgnoreForcesAndGravity) {
  engine::Rigidbody& rb = body(sphere("Lift", {0, 2, 0}));
  rb.isKinematic = true;
  rb.AddForce({0, 0, 5}, ForceMode::VelocityChange);
  steps(10);
  expectNear(pos(rb), {0, 2, 0}, 1e-6f);
  expectNear(rb.velocity(), {0, 0, 0}, 1e-6f);
}

TEST_F(Bodies, FieldsChangedAtRunTimeTakeEffectAtTheNextStep) {
  engine::Rigidbody& rb = body(sphere("Ball", {0, 10, 0}));
  steps(10);
  const float falling = rb.velocity().y;
  ASSERT_LT(falling, -1.9f);
  rb.isKinematic = true;
  steps(10);
  const Vec3 held = pos(rb);
  steps(10);
  expectNear(pos(rb), held, 1e-6f, "kinematic: held by code");
  rb.isKinematic = false;
  rb.useGravity = false;
  rb.setVelocity({0, -1, 0});
  steps(10);
  EXPECT_NEAR(rb.velocity().y, -1, 1e-5f) << "no gravity, no drag";
  EXPECT_NEAR(pos(rb).y, held.y - 10 * kStep, 1e-4f);
  rb.mass = 4;
  rb.AddForce({8, 0, 0}, ForceMode::Impulse);
  EXPECT_NEAR(rb.velocity().x, 2, 1e-5f);
  rb.drag = 10;
  steps(10);
  // Each step keeps 1 / (1 + drag x step) of the speed.
  EXPECT_NEAR(rb.velocity().x, 2 * std::pow(1 / 1.2f, 10.0f), 1e-3f);
}

struct RestCase {
  const char* name;
  engine::ColliderShape::Kind kind;
  float restY;  // height of the object's centre when resting on the ground
};

class FallAndRest : public Bodies, public ::testing::WithParamInterface<RestCase> {};

TEST_P(FallAndRest, ABodyFallsOntoAStaticBoxAndItsObjectFollows) {
  ground();
  engine::Collider* c = nullptr;
  switch (GetParam().kind) {
    case engine::ColliderShape::Kind::Sphere: c = &sphere("Body", {0, 3, 0}); break;
    case engine::ColliderShape::Kind::Box: c = &box("Body", {0, 3, 0}); break;
    default: {
      auto& k = place("Body", {0, 3, 0}).addComponent<engine::CapsuleCollider>();
      k.height = 2;
      c = &k;
    }
  }
  engine::Rigidbody& rb = body(*c);
  // Free fall first; each step adds g dt to the speed, then moves by it.
  steps(20);
  EXPECT_NEAR(pos(rb).y, 3 - 9.81f * kStep * kStep * 20 * 21 / 2, 1e-3f);
  EXPECT_NEAR(rb.velocity().y, -9.81f * kStep * 20, 1e-3f);
  steps(130);
  EXPECT_NEAR(pos(rb).y, GetParam().restY, 0.02f);
  EXPECT_NEAR(pos(rb).x, 0, 1e-3f);
  EXPECT_NEAR(pos(rb).z, 0, 1e-3f);
  EXPECT_LT(glm::length(rb.velocity()), 0.05f);
  EXPECT_NEAR(glm::dot(rb.transform().up(), Vec3(0, 1, 0)), 1, 1e-3f) << "stays upright";
}

INSTANTIATE_TEST_SUITE_P(
    All, FallAndRest,
    ::testing::Values(RestCase{"Sphere", engine::ColliderShape::Kind::Sphere, 0.5f},
                      RestCase{"Box", engine::ColliderShape::Kind::Box, 0.5f},
                      RestCase{"UprightCapsule", engine::ColliderShape::Kind::Capsule, 1.0f}),
    [](const ::testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

TEST_F(Bodies, ABodyOfSeveralCollidersTurnsAboutItsCentreOfMass) {
  // A small box at x = -1 (volume 1) and a big one at x = +1 (volume 8): the centre of mass is
  // at x = (−1 + 8) / 9.
  engine::GameObject& root = place("Dumbbell", {0, 0, 0});
  engine::GameObject& small = make("Small", &root.transform());
  small.transform().setLocalPosition({-1, 0, 0});
  small.addComponent<engine::BoxCollider>();
  engine::GameObject& big = make("Big", &root.transform());
  big.transform().setLocalPosition({1, 0, 0});
  big.addComponent<engine::BoxCollider>().size = {2, 2, 2};
  auto& rb = root.addComponent<engine::Rigidbody>();
  rb.useGravity = false;
  rb.angularDrag = 0;
  EXPECT_NEAR(rb.worldCenterOfMass().x, 7.0f / 9.0f, 1e-5f);

  rb.setAngularVelocity({0, 1, 0});
  steps(25);  // half a radian about the centre of mass
  const Vec3 com(7.0f / 9.0f, 0, 0);
  const Vec3 turned = engine::quatAngleAxis(glm::degrees(0.5f), {0, 1, 0}) * (Vec3(0) - com);
  expectNear(pos(root.transform()), com + turned, 2e-3f, "root");
  expectNear(pos(big.transform()) - pos(root.transform()), root.transform().right(), 1e-4f,
             "children move with the body");
}

TEST_F(Bodies, MovingADynamicBodyByCodeTeleportsIt) {
  ground();
  engine::Rigidbody& rb = body(sphere("Ball", {0, 0.5f, 0}));
  steps(30);
  rb.transform().setPosition({5, 3, 0});
  steps(1);
  EXPECT_NEAR(pos(rb).x, 5, 1e-4f);
  EXPECT_LT(pos(rb).y, 3);
  EXPECT_GT(pos(rb).y, 2.99f);
}

TEST_F(Bodies, RemovingTheRigidbodyLeavesItsColliderAsStaticGeometryWhereItIs) {
  ground();
  // An arrow flying sideways sticks where it is when its body is removed.
  engine::BoxCollider& shaft = box("Arrow", {0, 2, 0}, {1, 0.2f, 0.2f});
  engine::Rigidbody& rb = body(shaft, 1, false);
  rb.setVelocity({5, 0, 0});
  steps(10);
  const Vec3 stuck = pos(shaft);
  EXPECT_NEAR(stuck.x, 1.0f, 1e-4f);
  world->destroyNow(rb);
  steps(10);
  expectNear(pos(shaft), stuck, 1e-6f, "stays put");
  EXPECT_EQ(shaft.attachedRigidbody(), nullptr);
  EXPECT_TRUE(shaft.isStaticGeometry());
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast(stuck + Vec3(0, 5, 0), {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &shaft);
  EXPECT_EQ(hit.rigidbody, nullptr);
  // Something dropped on it rests on it.
  engine::Rigidbody& pebble = body(sphere("Pebble", stuck + Vec3(0, 1, 0), 0.05f));
  steps(60);
  EXPECT_NEAR(pos(pebble).y, stuck.y + 0.1f + 0.05f, 0.01f);
}

TEST_F(Bodies, ASleepingBodyFallsWhenTheStaticBoxUnderItIsMovedAway) {
  engine::BoxCollider& shelf = box("Shelf", {0, 1, 0}, {2, 0.2f, 2});
  engine::Rigidbody& ball = body(sphere("Ball", {0, 1.6f, 0}));
  steps(200);
  ASSERT_TRUE(ball.isSleeping());
  EXPECT_NEAR(pos(ball).y, 1.6f, 0.02f);
  shelf.transform().setPosition({5, 1, 0});
  steps(25);
  EXPECT_FALSE(ball.isSleeping());
  EXPECT_LT(pos(ball).y, 1.0f);
}

TEST_F(Bodies, ReparentingDecidesWhichBodyAColliderBelongsTo) {
  engine::Rigidbody& cart = body(box("Cart", {0, 0, 0}), 1, false);
  engine::BoxCollider& crate = box("Crate", {0, 2, 0});
  RaycastHit hit;
  auto bodyOfCrate = [&] {
    EXPECT_TRUE(physics().raycast({0, 10, 0}, {0, -1, 0}, 20, LayerMask{}, hit));
    EXPECT_EQ(hit.collider, &crate);
    return hit.rigidbody;
  };
  EXPECT_EQ(bodyOfCrate(), nullptr);
  crate.transform().setParent(&cart.transform());
  physics().syncTransforms();
  EXPECT_EQ(bodyOfCrate(), &cart);
  cart.setVelocity({1, 0, 0});
  steps(10);
  EXPECT_NEAR(pos(crate).x, 0.2f, 1e-4f) << "carried by the cart's body";
  crate.transform().setParent(nullptr);
  steps(10);
  EXPECT_NEAR(pos(crate).x, 0.2f, 1e-4f) << "static again where it was left";
  EXPECT_NEAR(pos(cart).x, 0.4f, 1e-4f);

  // A new parent further up decides it too.
  engine::GameObject& holder = place("Holder", pos(crate));
  crate.transform().setParent(&holder.transform());
  steps(1);
  EXPECT_EQ(bodyOfCrate(), nullptr);
  holder.transform().setParent(&cart.transform());
  physics().syncTransforms();
  EXPECT_EQ(bodyOfCrate(), &cart);
}

TEST_F(Bodies, AKinematicBodyMovedByCodePushesDynamicBodies) {
  engine::Rigidbody& ball = body(sphere("Ball", {0, 0, 0}), 1, false);
  engine::Rigidbody& pusher = body(box("Pusher", {-2, 0, 0}));
  pusher.isKinematic = true;
  for (int i = 0; i < 30; ++i) {
    pusher.transform().setPosition(pusher.transform().position() + Vec3(0.05f, 0, 0));
    steps(1);
  }
  EXPECT_GT(pos(ball).x, 0.4f);
  EXPECT_GT(ball.velocity().x, 0);
  EXPECT_NEAR(pos(pusher).x, -0.5f, 1e-4f) << "nothing pushes it back";
}

TEST_F(Bodies, DeactivatedBodiesLeaveThePhysicsAndComeBack) {
  engine::Rigidbody& rb = body(sphere("Ball", {0, 0, 0}), 1, false);
  rb.setVelocity({1, 0, 0});
  ASSERT_EQ(physics().bodyCount(), 1u);
  rb.gameObject().setActive(false);
  steps(5);
  EXPECT_EQ(physics().bodyCount(), 0u);
  EXPECT_NEAR(pos(rb).x, 0, 1e-6f);
  RaycastHit hit;
  EXPECT_FALSE(physics().raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask{}, hit));
  rb.gameObject().setActive(true);
  EXPECT_TRUE(physics().raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_EQ(hit.rigidbody, &rb);
}

/// Positions and rotations of a pile of boxes after a few seconds, in a world of its own.
std::vector<float> runPile() {
  engine::Log log;
  log.clearSinks();
  engine::World w(engine::WorldServices{&log, nullptr, nullptr, 99});
  auto& ground = w.createObject("Ground").addComponent<engine::BoxCollider>();
  ground.size = {20, 1, 20};
  ground.transform().setPosition({0, -0.5f, 0});
  std::vector<engine::Rigidbody*> bodies;
  for (int i = 0; i < 40; ++i) {
    engine::GameObject& o = w.createObject("Box");
    o.transform().setPosition({0.3f * (i % 3) - 0.3f, 0.6f + 1.05f * i, 0.2f * (i % 2)});
    o.transform().setEulerAngles({7.0f * i, 13.0f * i, 0});
    o.addComponent<engine::BoxCollider>();
    bodies.push_back(&o.addComponent<engine::Rigidbody>());
  }
  for (int i = 0; i < 200; ++i) w.runFrame(engine::Time::kFixedDeltaTime);
  std::vector<float> out;
  for (engine::Rigidbody* rb : bodies) {
    const Vec3 p = rb->transform().position();
    const engine::Quat q = rb->transform().rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return out;
}

TEST(PhysicsDeterminism, TheSameSceneGivesBitIdenticalResults) {
  const std::vector<float> a = runPile(), b = runPile();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // The pile really moved (a frozen simulation would pass the comparison too).
  EXPECT_LT(a[1 + 7 * 39], 0.6f + 1.05f * 39 - 1);
}

}  // namespace
