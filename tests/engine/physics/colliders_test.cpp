// Colliders as geometry for the navigation builder, run-time meshes, colliders and bodies
// loaded from content, and fields changed on colliders that stand still.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "physics_fixture.h"

namespace {

using engine::LayerMask;
using engine::Vec3;
using physics_testing::PhysicsFixture;

// Each axis is checked on its own against the tolerance, not the distance between the points. The
// checks are non-fatal, so one wrong vector reports each axis that is off, with 0 for x, 1 for y
// and 2 for z.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

class Colliders : public PhysicsFixture {};

TEST_F(Colliders, OnlySolidCollidersThatDoNotMoveByThemselvesAreStaticGeometry) {
  engine::BoxCollider& wall = box("Wall", {0, 0, 0});
  engine::BoxCollider& lift = box("Lift", {3, 0, 0});
  // Being kinematic is what separates the lift from the crate below: both have a body, but only
  // the crate's is moved by the simulation.
  body(lift).isKinematic = true;
  engine::BoxCollider& crate = box("Crate", {6, 0, 0});
  body(crate);
  engine::BoxCollider& zone = box("Zone", {9, 0, 0});
  zone.isTrigger = true;
  auto& player = place("Player", {12, 0, 0}).addComponent<engine::CharacterController>();
  EXPECT_TRUE(wall.isStaticGeometry());
  EXPECT_TRUE(lift.isStaticGeometry());
  EXPECT_FALSE(crate.isStaticGeometry());
  EXPECT_FALSE(zone.isStaticGeometry());
  EXPECT_FALSE(player.isStaticGeometry());
  // Seen through the interface the navigation builder uses.
  const engine::GeometrySource* source = &wall;
  EXPECT_TRUE(source->isStaticGeometry());
}

// The navigation builder's triangles and the physics' own bounds come by different calls, so the
// test holds each to the same box worked out by hand.
TEST_F(Colliders, WorldTrianglesAndBoundsFollowPlacementScaleAndCentre) {
  // Size (1, 2, 4) stretched by (2, 1, 1), offset by its centre, then turned to face +x.
  engine::BoxCollider& b = box("Block", {10, 0, 0}, {1, 2, 4}, {0, 90, 0});
  b.transform().setLocalScale({2, 1, 1});
  b.center = {0, 1, 0};
  engine::MeshData tris;
  // The centre and scale were changed after the collider was made, and nothing steps or syncs in
  // between, so the triangles must be built from the current fields and transform.
  b.appendWorldTriangles(tris);
  ASSERT_TRUE(tris.valid());
  // Six faces of two triangles each.
  EXPECT_EQ(tris.triangleCount(), 12u);
  const engine::Bounds fromTriangles = tris.bounds();
  expectNear(fromTriangles.center(), {10, 1, 0}, 1e-4f, "centre");
  // The scale makes the size (2, 2, 4), and the quarter turn about y swaps x and z, giving (4, 2,
  // 2). The centre offset lies along y, so the turn leaves it alone and the middle ends at (10, 1,
  // 0).
  expectNear(fromTriangles.size(), {4, 2, 2}, 1e-4f, "size");
  const engine::Bounds fromPhysics = b.bounds();
  expectNear(fromPhysics.min, fromTriangles.min, 1e-3f, "physics min");
  expectNear(fromPhysics.max, fromTriangles.max, 1e-3f, "physics max");

  // Appending adds to what is there.
  auto& ball = place("Ball", {0, 5, 0}).addComponent<engine::SphereCollider>();
  ball.appendWorldTriangles(tris);
  EXPECT_GT(tris.triangleCount(), 12u);
  EXPECT_TRUE(tris.valid());
  // The ball's top is 5 + 0.5 = 5.5, well above the block's top at 2, so this maximum can only
  // come from the appended triangles.
  EXPECT_NEAR(tris.bounds().max.y, 5.5f, 1e-4f);
}

TEST_F(Colliders, AMeshGivenAtRunTimeReplacesThePrimitive) {
  // A ramp of two triangles rising from y = 0 at z = 0 to y = 2 at z = 4.
  engine::MeshData ramp;
  ramp.positions = {{-2, 0, 0}, {2, 0, 0}, {2, 2, 4}, {-2, 2, 4}};
  // Both triangles wind the same way: the cross product of their first two edges points up and
  // towards -z, the side the rays below come from.
  ramp.indices = {0, 2, 1, 0, 3, 2};
  auto& mesh = place("Terrain", {0, 0, 0}).addComponent<engine::MeshCollider>();
  engine::RaycastHit hit;
  // The ray falls at z = 2, halfway along the ramp. The plane gives y = 0 there and the ramp gives
  // 2 * 2 / 4 = 1, so the height tells which mesh the physics holds.
  ASSERT_TRUE(physics().raycast({0, 5, 2}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-4f) << "the default plane";
  mesh.setMesh(ramp);
  ASSERT_TRUE(physics().raycast({0, 5, 2}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_NEAR(hit.point.y, 1, 1e-4f);
  EXPECT_EQ(hit.collider, &mesh);

  engine::MeshData broken = ramp;
  // One extra index spoils the mesh twice over: 7 points past the four positions, and seven
  // indices do not divide into triangles.
  broken.indices.push_back(7);
  mesh.setMesh(broken);
  EXPECT_TRUE(capture->containsFragment("setMesh"));
  ASSERT_TRUE(physics().raycast({0, 5, 2}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_NEAR(hit.point.y, 1, 1e-4f) << "the last good mesh stays";
  engine::MeshData tris;
  // The refused mesh must not reach the geometry side either, so the count is still that of the
  // two-triangle ramp.
  mesh.appendWorldTriangles(tris);
  EXPECT_EQ(tris.triangleCount(), 2u);

  // A primitive mesh too thin to collide is logged and left out, not a crash.
  auto& sliver = place("Sliver", {0, 0, 20}).addComponent<engine::MeshCollider>();
  // Zero scale on x and z squeezes each triangle onto a vertical line, so none has any area left.
  sliver.transform().setLocalScale({0, 1, 0});
  // The sync alone has to meet the bad mesh and log it; no step is run.
  physics().syncTransforms();
  EXPECT_TRUE(capture->containsFragment("no usable triangles"));
  EXPECT_FALSE(physics().raycast({0, 5, 20}, {0, -1, 0}, 10, LayerMask{}, hit));
}

// Each kind of object starts with a NaN coordinate, must leave the rest of the world working, and
// must join the physics once it gets a finite position.
TEST_F(Colliders, NonFinitePlacementsStayOutOfThePhysicsUntilTheyAreFixed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  engine::BoxCollider& wall = box("Wall", {nan, 0, 0});
  engine::Rigidbody& rb = body(sphere("Ball", {0, nan, 0}));
  auto& cc = place("Player", {nan, 0, 0}).addComponent<engine::CharacterController>();
  // Moving a controller whose position is NaN has to be survivable too, even before the first
  // step.
  cc.Move({0, -0.1f, 0});
  steps(5);
  EXPECT_TRUE(capture->containsFragment("not finite"));
  engine::RaycastHit hit;
  // The ground still answers rays although three broken objects share the world with it.
  ASSERT_TRUE(physics().raycast({0, 10, 5}, {0, -1, 0}, 20, LayerMask{}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Ground");

  // The wall now stands on the ground under the ray, its top at y = 1, so the same ray must meet
  // it before the ground.
  wall.transform().setPosition({0, 0.5f, 5});
  rb.transform().setPosition({3, 2, 0});
  cc.transform().setPosition({-3, 0, 0});
  steps(50);
  ASSERT_TRUE(physics().raycast({0, 10, 5}, {0, -1, 0}, 20, LayerMask{}, hit));
  EXPECT_EQ(hit.collider, &wall);
  // The ball was dropped from y = 2 and rests with its centre one radius, 0.5, above the ground.
  // That shows its body was simulated again and not merely placed.
  EXPECT_NEAR(pos(rb).y, 0.5f, 0.02f);
  // The small downward move presses the controller onto the ground, so that isGrounded has a fresh
  // contact to report.
  cc.Move({0, -0.1f, 0});
  EXPECT_TRUE(cc.isGrounded());
}

// Checks the whole way from JSON text to simulated bodies: the fields are read, the template is
// cloned, and each clone's child colliders join the clone's own body.
TEST_F(Colliders, LoadedFromContentAndClonedEachWithItsOwnBody) {
  engine::ClassRegistry registry;
  engine::registerEngineClasses(registry);
  engine::registerPhysicsClasses(registry);
  // The files are handed over as text with addFile, so the test needs no content on disk. The
  // classes have to be registered first, as the JSON names components by class.
  auto lib = std::make_shared<engine::ContentLibrary>(*world, registry, "no-content-folder");
  world->setService(lib);
  lib->addFile("build.json", R"({"scenes": [], "layers": ["Default"]})");
  // Gravity is off because there is no ground here: the second barrel must hang still for the ray
  // heights further down to hold.
  lib->addFile("templates/Barrel.json", R"({
    "name": "Barrel",
    "components": [
      {"class": "CapsuleCollider", "radius": 0.4, "height": 1.2, "direction": 1,
       "center": [0, 0.6, 0]},
      {"class": "Rigidbody", "mass": 20, "drag": 0.5, "useGravity": false}],
    "children": [
      {"name": "Sensor",
       "components": [{"class": "SphereCollider", "radius": 2, "isTrigger": true}]},
      {"name": "Lid", "position": [0, 1.3, 0],
       "components": [{"class": "BoxCollider", "size": [0.8, 0.1, 0.8]}]},
      {"name": "Decal", "position": [0, 0, -3],
       "components": [{"class": "MeshCollider", "primitive": "Quad"}]},
      {"name": "Rider", "position": [0, 0, 3],
       "components": [{"class": "CharacterController", "stepOffset": 0.4, "height": 1.5,
                       "skinWidth": 0.05}]}]})");
  ASSERT_TRUE(lib->loadProject());
  engine::GameObject* proto = lib->templateRoot("Barrel");
  ASSERT_NE(proto, nullptr);
  EXPECT_TRUE(lib->errors().empty());

  engine::GameObject* a = world->instantiate(*proto, {0, 0, 0}, engine::Quat(1, 0, 0, 0));
  engine::GameObject* b = world->instantiate(*proto, {10, 0, 0}, engine::Quat(1, 0, 0, 0));
  ASSERT_TRUE(a && b);
  auto* rb = a->getComponent<engine::Rigidbody>();
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->mass, 20);
  EXPECT_FALSE(rb->useGravity);
  auto* capsule = a->getComponent<engine::CapsuleCollider>();
  EXPECT_FLOAT_EQ(capsule->radius, 0.4f);
  EXPECT_EQ(capsule->center, Vec3(0, 0.6f, 0));
  auto part = [&](const char* name) { return &a->transform().find(name)->gameObject(); };
  auto* rider = part("Rider")->getComponent<engine::CharacterController>();
  ASSERT_NE(rider, nullptr);
  EXPECT_FLOAT_EQ(rider->stepOffset, 0.4f);
  // The JSON gives the Rider a height but no centre, so the field keeps the class default.
  EXPECT_EQ(rider->center, Vec3(0, 1, 0)) << "its own default centre";
  EXPECT_EQ(part("Decal")->getComponent<engine::MeshCollider>()->primitive,
            engine::PrimitiveType::Quad);
  // One body for each copy. Sensor, Lid and Decal add none of their own, and neither the Rider nor
  // the template itself is counted.
  EXPECT_EQ(physics().bodyCount(), 2u);

  // Each copy is a body of its own: pushing one leaves the other.
  rb->AddForce({0, 0, 3}, engine::ForceMode::VelocityChange);
  steps(10);
  EXPECT_GT(a->transform().position().z, 0.5f);
  EXPECT_NEAR(b->transform().position().z, 0, 1e-6f);
  engine::RaycastHit hit;
  // The Sensor's sphere reaches up to y = 2 and would be met first, but it is a trigger and this
  // query leaves triggers out. The Lid's top is at 1.3 + 0.1 / 2 = 1.35.
  ASSERT_TRUE(physics().raycast({10, 5, 0}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Lid");
  EXPECT_NEAR(hit.point.y, 1.35f, 1e-3f);
  EXPECT_EQ(hit.rigidbody, b->getComponent<engine::Rigidbody>());
  ASSERT_TRUE(physics().raycast({10, 5, 3}, {0, -1, 0}, 10, LayerMask{}, hit));
  EXPECT_EQ(hit.collider->gameObject().name(), "Rider");
  // The default centre at 1 plus half the loaded height, 1 + 1.5 / 2 = 1.75.
  EXPECT_NEAR(hit.point.y, 1.75f, 1e-3f);
  EXPECT_EQ(hit.rigidbody, nullptr) << "a character never joins a body";
  // The last argument lets triggers count, so the same ray now stops at the Sensor, above the Lid.
  ASSERT_TRUE(physics().raycast({10, 5, 0}, {0, -1, 0}, 10, LayerMask{}, hit, true));
  EXPECT_EQ(hit.collider->gameObject().name(), "Sensor");
}

// A field changed by code on a collider whose object never moves must still reach the physics
// at the next sync: the sync tells still, unchanged colliders from the fields themselves.
enum class FieldChange {
  BoxSize,
  Centre,
  SphereRadius,
  CapsuleAxis,
  CapsuleRadius,
  MeshPrimitive,
  CharacterHeight,
  CharacterRadius,
  BecomesTrigger
};

// One field change together with the ray result it must lead to.
struct StillCase {
  const char* name;
  FieldChange change;
  bool hitsAfter;  // whether the ray hits after the change (it does the opposite before)
};

// Each case runs in a world of its own, so the object stays untouched except for the one field.
class StillColliderFields : public PhysicsFixture,
                            public ::testing::WithParamInterface<StillCase> {};

TEST_P(StillColliderFields, AreSeenAtTheNextSyncAndFrame) {
  // A collider at the origin; the ray comes down from y = 3 and ends at y = 0.8.
  engine::GameObject& o = place("Still", {0, 0, 0});
  engine::Collider* c = nullptr;
  // Each shape starts with its top below y = 0.8, out of the ray's reach. The trigger case is the
  // other way round: it starts tall enough to be hit.
  switch (GetParam().change) {
    case FieldChange::BoxSize:
    case FieldChange::Centre:
      c = &o.addComponent<engine::BoxCollider>();  // top at 0.5
      break;
    case FieldChange::SphereRadius:
      c = &o.addComponent<engine::SphereCollider>();  // top at 0.5
      break;
    case FieldChange::CapsuleAxis:
    case FieldChange::CapsuleRadius: {
      auto& cap = o.addComponent<engine::CapsuleCollider>();
      cap.direction = 0;  // lying along x: top at 0.5
      c = &cap;
      break;
    }
    case FieldChange::MeshPrimitive: {
      auto& m = o.addComponent<engine::MeshCollider>();
      m.primitive = engine::PrimitiveType::Box;  // top at 0.5
      c = &m;
      break;
    }
    case FieldChange::CharacterHeight:
    case FieldChange::CharacterRadius: {
      auto& cc = o.addComponent<engine::CharacterController>();
      // With the default height of 2, a centre at -1 puts the top at 0. This leaves room for the
      // larger height or radius to lift it to 1.
      cc.center = {0, -1, 0};  // top at 0
      c = &cc;
      break;
    }
    case FieldChange::BecomesTrigger: {
      auto& b = o.addComponent<engine::BoxCollider>();
      b.size = {1, 3, 1};  // top at 1.5
      c = &b;
      break;
    }
  }
  engine::RaycastHit hit;
  auto hits = [&] {
    // The length 2.2 ends the ray at 3 - 2.2 = 0.8, between the tops before and after the change.
    // Triggers are left out by default, which is what turns the last case from a hit into a miss.
    return physics().raycast({0, 3, 0}, {0, -1, 0}, 2.2f, LayerMask::only(0), hit) &&
           hit.collider == c;
  };
  // The frames let the physics take in the collider as it is, so that the later change falls on
  // one already known and standing still.
  frames(2);
  // Without this check a case could pass with a ray that gives the same answer before and after.
  ASSERT_NE(hits(), GetParam().hitsAfter);

  switch (GetParam().change) {
    // The top rises to 3 / 2 = 1.5.
    case FieldChange::BoxSize: static_cast<engine::BoxCollider*>(c)->size = {1, 3, 1}; break;
    // The unit box keeps its size, but its top moves to 0.5 + 0.5 = 1.
    case FieldChange::Centre: c->center = {0, 0.5f, 0}; break;
    case FieldChange::SphereRadius: static_cast<engine::SphereCollider*>(c)->radius = 1; break;
    case FieldChange::CapsuleAxis:
      static_cast<engine::CapsuleCollider*>(c)->direction = 1;  // upright: top at 1
      break;
    case FieldChange::CapsuleRadius:
      static_cast<engine::CapsuleCollider*>(c)->radius = 1;  // still lying: top at 1
      break;
    case FieldChange::MeshPrimitive:
      // The cylinder has to reach above 0.8, where the box stopped at 0.5.
      static_cast<engine::MeshCollider*>(c)->primitive = engine::PrimitiveType::Cylinder;
      break;
    case FieldChange::CharacterHeight:
      static_cast<engine::CharacterController*>(c)->height = 4;  // top at 1
      break;
    case FieldChange::CharacterRadius:
      // Never shorter than it is wide: a ball of radius 2 round y = -1, top at 1.
      static_cast<engine::CharacterController*>(c)->radius = 2;
      break;
    case FieldChange::BecomesTrigger: c->isTrigger = true; break;
  }
  // The explicit sync is checked first and by itself; the frame after it must keep the result.
  physics().syncTransforms();
  EXPECT_EQ(hits(), GetParam().hitsAfter) << "after syncTransforms";
  frames(1);
  EXPECT_EQ(hits(), GetParam().hitsAfter) << "a frame later";
}

// Only the trigger case expects a miss afterwards; each of the others grows or shifts into the
// ray.
INSTANTIATE_TEST_SUITE_P(
    Colliders, StillColliderFields,
    ::testing::Values(StillCase{"BoxSize", FieldChange::BoxSize, true},
                      StillCase{"Centre", FieldChange::Centre, true},
                      StillCase{"SphereRadius", FieldChange::SphereRadius, true},
                      StillCase{"CapsuleAxis", FieldChange::CapsuleAxis, true},
                      StillCase{"CapsuleRadius", FieldChange::CapsuleRadius, true},
                      StillCase{"MeshPrimitive", FieldChange::MeshPrimitive, true},
                      StillCase{"CharacterHeight", FieldChange::CharacterHeight, true},
                      StillCase{"CharacterRadius", FieldChange::CharacterRadius, true},
                      StillCase{"BecomesTrigger", FieldChange::BecomesTrigger, false}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return std::string(info.param.name); });

// The ground changes only its layer and never moves, so the change has to reach a static collider
// that gives no other sign of being out of date.
TEST_F(Colliders, ALayerGivenToAStillStaticColliderDecidesWhatRestsOnIt) {
  // Rays read the layer of the object itself; contacts go by the layer the physics holds.
  engine::BoxCollider& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  engine::Rigidbody& ball = body(sphere("Ball", {0, 0.5f, 0}));
  ball.gameObject().setLayer(8);
  // The pair is switched off while the ground is still on its first layer, so the ball keeps
  // resting until the ground joins layer 9.
  physics().setLayerCollision(8, 9, false);
  steps(20);
  ASSERT_NEAR(pos(ball).y, 0.5f, 0.02f);
  ground.gameObject().setLayer(9);
  steps(30);
  // The ball has sunk more than a metre from its resting height, so the contact it already had was
  // dropped as well.
  EXPECT_LT(pos(ball).y, -0.5f);
}

}  // namespace
