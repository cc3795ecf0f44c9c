// Rays, sweeps and overlaps: hit points, normals and distances on every shape, nearest-hit
// choice, layer masks, triggers, bodies behind the hit collider, and colliders that move.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "physics_fixture.h"

namespace {

using engine::LayerMask;
using engine::RaycastHit;
using engine::Vec3;
using physics_testing::PhysicsFixture;

// Compares axis by axis, so the tolerance bounds each component rather than the length of the
// difference. EXPECT lets all three axes report before the test goes on.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

enum class Shape { Box, Sphere, Capsule, Mesh };

// One ray against one target. Rows with hits false leave point, normal and distance at placeholder
// values, because the test returns before reading them.
struct RayCase {
  const char* name;
  Shape shape;
  Vec3 position, euler, scale;
  Vec3 dims;  // box size; (radius, height, direction) of a capsule; (radius) of a sphere
  // The direction need not have unit length, while distances stay in world units: the first row
  // aims along {0, 0, 3} at a face at z = 4 and expects 4, not 4 / 3.
  Vec3 origin, direction;
  float maxDistance;
  bool hits;
  Vec3 point, normal;
  float distance;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one PhysicsFixture already has.
class RayAgainstShapes : public PhysicsFixture, public ::testing::WithParamInterface<RayCase> {};

// Builds the target, then casts with no frame or syncTransforms in between, so the query itself
// has to see the scale and the collider fields written after addComponent.
TEST_P(RayAgainstShapes, HitsTheSurfaceWithItsNormalAndDistance) {
  const RayCase& c = GetParam();
  engine::GameObject& o = place("Target", c.position, c.euler);
  o.transform().setLocalScale(c.scale);
  engine::Collider* collider = nullptr;
  switch (c.shape) {
    case Shape::Box: {
      auto& b = o.addComponent<engine::BoxCollider>();
      // The size is in the object's own space, before turn and scale. Height 1 under scale 4 at y
      // = 3 puts the top at 3 + 2 = 5, which a ray from y = 10 meets after 5. Length 4 along z,
      // turned 90 degrees about y, reaches x = -2.
      b.size = c.dims;
      collider = &b;
      break;
    }
    case Shape::Sphere: {
      auto& s = o.addComponent<engine::SphereCollider>();
      // A sphere stays round under uneven scale by taking the largest axis: 0.5 with scale {2, 1,
      // 1} becomes radius 1, so a centre at x = 3 is met at x = 2.
      s.radius = c.dims.x;
      collider = &s;
      break;
    }
    case Shape::Capsule: {
      auto& k = o.addComponent<engine::CapsuleCollider>();
      k.radius = c.dims.x;
      // The height includes both caps. Height 3 puts the top at y = 1.5, 8.5 below a ray from y =
      // 10. With height 4 and radius 0.5 the straight part ends at 2 - 0.5 = 1.5, so a ray at x =
      // 1.2 meets the side and gets a normal without tilt.
      k.height = c.dims.y;
      // The axis index travels as a float in dims.z: 0 is x, 1 is y and 2 is z, as the three cap
      // rows show.
      k.direction = static_cast<int32_t>(c.dims.z);
      collider = &k;
      break;
    }
    // No mesh is assigned, so the rows rely on the collider's default plane, 10 across. Scale 2
    // takes its edge to 10, hence a hit at x = 8 and a miss at 10.5.
    case Shape::Mesh: collider = &o.addComponent<engine::MeshCollider>(); break;
  }
  RaycastHit hit;
  const bool got = physics().raycast(c.origin, c.direction, c.maxDistance, LayerMask{}, hit);
  ASSERT_EQ(got, c.hits);
  if (!c.hits) {
    // A miss must leave the collider null, so callers can test the hit itself as well as the
    // returned bool.
    EXPECT_EQ(hit.collider, nullptr);
    return;
  }
  expectNear(hit.point, c.point, 2e-3f, "point");
  expectNear(hit.normal, c.normal, 2e-3f, "normal");
  EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
  EXPECT_EQ(hit.collider, collider);
  EXPECT_EQ(hit.transform, &o.transform());
  EXPECT_EQ(hit.gameObject(), &o);
  // The target has a collider but no Rigidbody, so the hit must not name one.
  EXPECT_EQ(hit.rigidbody, nullptr);
}

// Longer than any row needs, so range decides nothing where it is used. The row about range passes
// 3.9 against a face at 4.
constexpr float kFar = 100;
const Vec3 kNoTurn{0, 0, 0}, kUnit{1, 1, 1};

// One case a row.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    All, RayAgainstShapes,
    ::testing::Values(
        RayCase{"BoxFrontWithUnnormalisedDirection", Shape::Box, {0, 0, 5}, kNoTurn, kUnit,
                {2, 2, 2}, {0, 0, 0}, {0, 0, 3}, kFar, true, {0, 0, 4}, {0, 0, -1}, 4},
        RayCase{"BoxTurnedToLieAlongX", Shape::Box, {0, 0, 0}, {0, 90, 0}, kUnit, {1, 1, 4},
                {-10, 0, 0}, {1, 0, 0}, kFar, true, {-2, 0, 0}, {-1, 0, 0}, 8},
        RayCase{"BoxStretchedByItsObject", Shape::Box, {0, 3, 0}, kNoTurn, {1, 4, 1}, {1, 1, 1},
                {0, 10, 0}, {0, -1, 0}, kFar, true, {0, 5, 0}, {0, 1, 0}, 5},
        RayCase{"BoxTheRayStartsInsideIsNotHit", Shape::Box, {0, 0, 0}, kNoTurn, kUnit,
                {2, 2, 2}, {0, 0, 0.5f}, {0, 0, 1}, kFar, false, {}, {}, 0},
        RayCase{"BoxBeyondMaxDistance", Shape::Box, {0, 0, 5}, kNoTurn, kUnit, {2, 2, 2},
                {0, 0, 0}, {0, 0, 1}, 3.9f, false, {}, {}, 0},
        RayCase{"SphereScaledByItsLargestAxis", Shape::Sphere, {3, 0, 0}, kNoTurn, {2, 1, 1},
                {0.5f, 0, 0}, {0, 0, 0}, {1, 0, 0}, kFar, true, {2, 0, 0}, {-1, 0, 0}, 2},
        RayCase{"SphereMissedBeside", Shape::Sphere, {3, 0, 0}, kNoTurn, kUnit, {0.5f, 0, 0},
                {0, 0.6f, 0}, {1, 0, 0}, kFar, false, {}, {}, 0},
        RayCase{"UprightCapsuleCap", Shape::Capsule, {0, 0, 0}, kNoTurn, kUnit, {0.5f, 3, 1},
                {0, 10, 0}, {0, -1, 0}, kFar, true, {0, 1.5f, 0}, {0, 1, 0}, 8.5f},
        RayCase{"CapsuleAlongXCap", Shape::Capsule, {0, 0, 0}, kNoTurn, kUnit, {0.5f, 4, 0},
                {5, 0, 0}, {-1, 0, 0}, kFar, true, {2, 0, 0}, {1, 0, 0}, 3},
        RayCase{"CapsuleAlongZCap", Shape::Capsule, {0, 0, 10}, kNoTurn, kUnit, {0.5f, 4, 2},
                {0, 0, 0}, {0, 0, 1}, kFar, true, {0, 0, 8}, {0, 0, -1}, 8},
        RayCase{"CapsuleSideBetweenTheCaps", Shape::Capsule, {0, 0, 0}, kNoTurn, kUnit,
                {0.5f, 4, 0}, {1.2f, 0, -5}, {0, 0, 1}, kFar, true, {1.2f, 0, -0.5f},
                {0, 0, -1}, 4.5f},
        RayCase{"MeshPlaneScaled", Shape::Mesh, {0, 0, 0}, kNoTurn, {2, 1, 2}, {},
                {8, 5, 8}, {0, -1, 0}, kFar, true, {8, 0, 8}, {0, 1, 0}, 5},
        RayCase{"MeshPlaneFromBelowFacesTheRay", Shape::Mesh, {0, 0, 0}, kNoTurn, kUnit, {},
                {1, -5, 1}, {0, 1, 0}, kFar, true, {1, 0, 1}, {0, -1, 0}, 5},
        RayCase{"MeshPlaneEndsAtItsScaledSize", Shape::Mesh, {0, 0, 0}, kNoTurn, {2, 1, 2}, {},
                {10.5f, 5, 0}, {0, -1, 0}, kFar, false, {}, {}, 0}),
    [](const ::testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });
// clang-format on

class Queries : public PhysicsFixture {};

TEST_F(Queries, RayReturnsTheNearestHitOnTheMaskAndRaycastAllSortsByDistance) {
  // Created far to near so that neither creation order nor Bullet's order can pass for sorting.
  engine::BoxCollider& far = box("Far", {0, 0, 9});
  engine::BoxCollider& mid = box("Mid", {0, 0, 6});
  engine::BoxCollider& near = box("Near", {0, 0, 3});
  near.gameObject().setLayer(8);
  // Every layer bit set except bit 8, the layer of the nearest box.
  const LayerMask notEight{~(1u << 8)};

  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &near);
  // The boxes are 1 deep, so each front face lies 0.5 before its centre: 3, 6 and 9 give distances
  // 2.5, 5.5 and 8.5.
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, notEight, hit));
  EXPECT_EQ(hit.collider, &mid);
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::only(8), hit));
  EXPECT_EQ(hit.collider, &near);
  // The hit still holds the near box from the call before, which is what makes the null check
  // after this one meaningful.
  EXPECT_FALSE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::none(), hit));
  EXPECT_EQ(hit.collider, nullptr) << "a miss leaves no stale hit";

  std::vector<engine::Collider*> order;
  std::vector<float> distances;
  for (const RaycastHit& h : physics().raycastAll({0, 0, 0}, {0, 0, 1}, 100, LayerMask{})) {
    order.push_back(h.collider);
    distances.push_back(h.distance);
  }
  EXPECT_THAT(order, ::testing::ElementsAre(&near, &mid, &far));
  EXPECT_THAT(distances, ::testing::ElementsAre(::testing::FloatNear(2.5f, 1e-3f),
                                                ::testing::FloatNear(5.5f, 1e-3f),
                                                ::testing::FloatNear(8.5f, 1e-3f)));
  EXPECT_EQ(physics().raycastAll({0, 0, 0}, {0, 0, 1}, 100, notEight).size(), 2u);
  // A range of 6 reaches the faces at 2.5 and 5.5 but not the one at 8.5.
  EXPECT_EQ(physics().raycastAll({0, 0, 0}, {0, 0, 1}, 6, LayerMask{}).size(), 2u);
}

TEST_F(Queries, HitOnAColliderOfABodyNamesThatColliderAndTheBody) {
  // A crate body formed by its own box and a lid on a child object.
  engine::BoxCollider& base = box("Crate", {0, 0, 0}, {2, 1, 2});
  engine::Rigidbody& rb = body(base, 1, false);
  engine::GameObject& lidObject = make("Lid", &base.transform());
  // The crate spans y -0.5 to 0.5 and the lid 0.5 to 1.5, so the ray from above meets the lid at
  // 1.5, and the one along y = 0 passes under it to the crate's side at x = 1.
  lidObject.transform().setLocalPosition({0, 1, 0});
  auto& lid = lidObject.addComponent<engine::BoxCollider>();
  lid.size = {1, 1, 1};

  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({0, 10, 0}, {0, -1, 0}, 20, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &lid);
  EXPECT_EQ(hit.transform, &lidObject.transform());
  // The collider, transform and object of a hit are the child's own, while the body is the one on
  // the parent that the child's collider belongs to.
  EXPECT_EQ(hit.rigidbody, &rb);
  EXPECT_EQ(hit.gameObject(), &lidObject);
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
  ASSERT_TRUE(physics().raycast({10, 0, 0}, {-1, 0, 0}, 20, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &base);
  EXPECT_EQ(hit.rigidbody, &rb);
  EXPECT_NEAR(hit.point.x, 1.0f, 1e-3f);
  EXPECT_EQ(lid.attachedRigidbody(), &rb);
}

TEST_F(Queries, TriggersAreSkippedUnlessAsked) {
  engine::BoxCollider& zone = box("Zone", {0, 0, 3});
  zone.isTrigger = true;
  engine::BoxCollider& wall = box("Wall", {0, 0, 6});
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &wall);
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask{}, hit, true));
  EXPECT_EQ(hit.collider, &zone);
  // The zone ends at z = 3.5 and the wall begins at 5.5, each 1 away from the centre at 4.5.
  // Radius 1.2 touches both, so only the trigger flag can tell the two results apart.
  EXPECT_THAT(physics().overlapSphere({0, 0, 4.5f}, 1.2f, LayerMask{}),
              ::testing::ElementsAre(&wall));
  EXPECT_THAT(physics().overlapSphere({0, 0, 4.5f}, 1.2f, LayerMask{}, true),
              ::testing::UnorderedElementsAre(&wall, &zone));
}

struct SweepCase {
  const char* name;
  float offsetX;  // sideways offset of the swept shape from the box centre (box half width 1)
  bool hits;
  // How far the shape's centre travels before contact. Centred, radius 0.5 stops at 4 - 0.5 = 3.5.
  // At offset 1.4 the edge is 0.4 to the side, so the centre stops sqrt(0.25 - 0.16) = 0.3 before
  // the face, at 3.7, with normal {0.4, 0, -0.3} / 0.5. At 1.6 the gap of 0.6 exceeds the radius.
  float distance;
  Vec3 normal;
  float tolerance;  // box edges are rounded by the small collision margin
};

class Sweeps : public PhysicsFixture, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(Sweeps, SphereAndCapsuleCastsHitWhatTheirVolumeMeets) {
  engine::BoxCollider& target = box("Target", {0, 0, 5}, {2, 2, 2});
  const float x = GetParam().offsetX;
  RaycastHit hit;
  const bool sphere = physics().sphereCast({x, 0, 0}, 0.5f, {0, 0, 1}, 20, LayerMask{}, hit);
  ASSERT_EQ(sphere, GetParam().hits);
  const SweepCase& c = GetParam();
  if (sphere) {
    EXPECT_EQ(hit.collider, &target);
    EXPECT_NEAR(hit.distance, c.distance, c.tolerance);
    EXPECT_NEAR(hit.point.z, 4.0f, c.tolerance);
    // The contact lies on the box, so its x follows the offset only up to the half width of 1.
    EXPECT_NEAR(hit.point.x, std::min(x, 1.0f), c.tolerance);
    expectNear(hit.normal, c.normal, c.tolerance, "sphere normal");
  }
  // The capsule's segment runs from y = -0.4 to 0.4, inside the box's height of -1 to 1, so it
  // must stop where the sphere did. Its direction has length 2 to show that the distance is not
  // scaled by it.
  const bool capsule =
      physics().capsuleCast({x, -0.4f, 0}, {x, 0.4f, 0}, 0.5f, {0, 0, 2}, 20, LayerMask{}, hit);
  ASSERT_EQ(capsule, GetParam().hits);
  if (capsule) {
    EXPECT_NEAR(hit.distance, c.distance, c.tolerance);
    expectNear(hit.normal, c.normal, c.tolerance, "capsule normal");
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, Sweeps,
    ::testing::Values(SweepCase{"Centred", 0, true, 3.5f, {0, 0, -1}, 2e-3f},
                      // A ray here would pass beside the box; the sphere
                      // meets its edge 0.3 before the face.
                      SweepCase{"EdgeCaughtByTheVolume", 1.4f, true, 3.7f, {0.8f, 0, -0.6f}, 1e-2f},
                      SweepCase{"PassingBeside", 1.6f, false, 0, {}, 0}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// A nearest-hit ray walks the broad phase's two trees itself; in a crowd of shapes, static and
// on bodies (the broad phase's other tree), it finds the nearest of all hits.
TEST_F(Queries, RayFindsTheNearestOfAllHitsInACrowd) {
  // A fixed seed repeats the same crowd and rays from run to run, so a failure can be reproduced
  // by its index.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(-10, 10), size(0.2f, 2), turn(0, 90);
  for (int i = 0; i < 90; ++i) {
    const Vec3 p(at(rng), at(rng) * 0.3f, at(rng));
    const std::string name = "Shape" + std::to_string(i);
    engine::Collider* c = nullptr;
    // Shape goes by i % 3 and body by i % 4. As 3 and 4 share no factor, each kind of shape occurs
    // both with and without a body.
    switch (i % 3) {
      case 0:
        c = &box(name, p, {size(rng), size(rng), size(rng)}, {turn(rng), turn(rng), 0});
        break;
      case 1: c = &sphere(name, p, size(rng) * 0.5f); break;
      default: {
        auto& cap =
            place(name, p, {turn(rng), 0, turn(rng)}).addComponent<engine::CapsuleCollider>();
        cap.radius = size(rng) * 0.3f;
        c = &cap;
      }
    }
    // Kinematic and without gravity, so the steps below leave the crowd where it was placed.
    if (i % 4 == 0) body(*c, 1, false).isKinematic = true;  // in the broad phase's other tree
  }
  steps(5);  // the static ones settle in the broad phase's tree of things that stay put
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 from(at(rng) * 1.5f, at(rng) * 0.5f, at(rng) * 1.5f);
    const Vec3 dir = Vec3(at(rng), at(rng) * 0.3f, at(rng)) - from;  // through the crowd
    // The sorted list of all hits serves as the reference for the single nearest-hit ray.
    const std::vector<RaycastHit> all = physics().raycastAll(from, dir, 40, LayerMask{});
    RaycastHit nearest;
    ASSERT_EQ(physics().raycast(from, dir, 40, LayerMask{}, nearest), !all.empty()) << i;
    // With two hits at exactly the same distance either collider would be a right answer, so such
    // rays are passed over and not counted.
    if (all.empty() || (all.size() > 1 && all[1].distance == all[0].distance)) continue;
    ++hits;
    EXPECT_EQ(nearest.collider, all[0].collider) << i;
    // Exact equality on purpose: both queries must arrive at the same float, not merely a close
    // one.
    EXPECT_EQ(nearest.distance, all[0].distance) << i;
  }
  // Keeps the loop from passing with few comparisons made, as it would if the rays missed the
  // crowd.
  EXPECT_GT(hits, 200) << "most rays meet something";
}

TEST_F(Queries, OverlapSphereFindsEachTouchedColliderOnTheMask) {
  engine::BoxCollider& a = box("A", {0, 0, 0});
  engine::BoxCollider& b = box("B", {3, 0, 0});
  box("C", {6, 0, 0});
  b.gameObject().setLayer(4);
  // A ends at x = 0.5 and B begins at 2.5, both 1 from the centre at 1.5: radius 1.2 touches both
  // and 0.9 neither. C begins at 5.5, out of reach.
  EXPECT_THAT(physics().overlapSphere({1.5f, 0, 0}, 1.2f, LayerMask{}),
              ::testing::UnorderedElementsAre(&a, &b));
  EXPECT_THAT(physics().overlapSphere({1.5f, 0, 0}, 1.2f, LayerMask::only(4)),
              ::testing::ElementsAre(&b));
  EXPECT_TRUE(physics().overlapSphere({1.5f, 0, 0}, 0.9f, LayerMask{}).empty());
}

TEST_F(Queries, BadQueriesReturnNothing) {
  // Stands in the path of the rays, so an empty answer comes from the bad argument and not from an
  // empty scene.
  box("Target", {0, 0, 5});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RaycastHit hit;
  EXPECT_FALSE(physics().raycast({0, 0, 0}, {0, 0, 0}, 10, LayerMask{}, hit));
  EXPECT_FALSE(physics().raycast({nan, 0, 0}, {0, 0, 1}, 10, LayerMask{}, hit));
  EXPECT_FALSE(physics().raycast({0, 0, 0}, {0, 0, 1}, -1, LayerMask{}, hit));
  EXPECT_FALSE(physics().raycast({0, 0, 0}, {0, 0, 1}, nan, LayerMask{}, hit));
  EXPECT_TRUE(physics().raycastAll({0, 0, 0}, {0, nan, 1}, 10, LayerMask{}).empty());
  EXPECT_FALSE(physics().sphereCast({0, 0, 0}, nan, {0, 0, 1}, 10, LayerMask{}, hit));
  EXPECT_FALSE(physics().sphereCast({0, 0, 0}, -1, {0, 0, 1}, 10, LayerMask{}, hit));
  // The centre lies inside the box, yet a radius of zero finds nothing.
  EXPECT_TRUE(physics().overlapSphere({0, 0, 5}, 0, LayerMask{}).empty());
  // An endless ray still finds it.
  EXPECT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 1}, std::numeric_limits<float>::infinity(),
                                LayerMask{}, hit));
}

TEST_F(Queries, CollidersFollowTheirObjectsInAndOutOfThePhysics) {
  engine::BoxCollider& target = box("Target", {0, 0, 5});
  RaycastHit hit;
  // Starts 3 before z and reaches 2.6, so it ends just past a front face at z - 0.5, which is 2.5
  // away. A box left at an earlier place in this test is out of its reach.
  auto hitsAt = [&](float z) {
    return physics().raycast({0, 0, z - 3}, {0, 0, 1}, 2.6f, LayerMask{}, hit) &&
           hit.collider == &target;
  };
  ASSERT_TRUE(hitsAt(5));

  // Moved by code: seen after syncTransforms, and by itself from the next frame on.
  target.transform().setPosition({0, 0, 20});
  physics().syncTransforms();
  EXPECT_TRUE(hitsAt(20));
  EXPECT_FALSE(hitsAt(5));
  target.transform().setPosition({0, 0, 40});
  frames(1);
  EXPECT_TRUE(hitsAt(40));

  // Moved with its parent.
  engine::GameObject& holder = place("Holder", {0, 0, 0});
  // The holder is still at the origin without a turn, so the target stays at z = 40. Moving the
  // holder by 10 then gives 50 without writing to the target's own transform.
  target.transform().setParent(&holder.transform());
  holder.transform().setPosition({0, 0, 10});
  frames(1);
  EXPECT_TRUE(hitsAt(50));

  // Switching the object or the collider off and on must show in the very next query, with no
  // frame or syncTransforms between.
  target.gameObject().setActive(false);
  EXPECT_FALSE(hitsAt(50));
  target.gameObject().setActive(true);
  EXPECT_TRUE(hitsAt(50));
  target.setEnabled(false);
  EXPECT_FALSE(hitsAt(50));
  // Enabled again first, so that the miss below can only come from the destruction.
  target.setEnabled(true);
  world->destroyNow(target.gameObject());
  // The ray of hitsAt(50) written out, 50 - 3 = 47, so that a hit on any collider fails, not only
  // one that names the target.
  EXPECT_FALSE(physics().raycast({0, 0, 47}, {0, 0, 1}, 2.6f, LayerMask{}, hit));
}

}  // namespace
