// The mover's sweeps: the broad phase offers the candidates of Bullet's own sweep in its order,
// and through a memo they give its very hits (bit for bit) on every kind of shape, body and
// filter, whether tested afresh or reused, and never a reused result once a candidate moved.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <set>
#include <string>

#include "engine/physics/physics_internal.h"
#include "physics_fixture.h"

namespace {

using engine::LayerMask;
using engine::Vec3;
using engine::physics_detail::QueryFilter;
using engine::physics_detail::QueryHit;
using engine::physics_detail::SweepMemo;
using engine::physics_detail::WorldImpl;
using physics_testing::PhysicsFixture;

constexpr int kIgnoredLayer = 9;

std::string text(const Vec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class SweepMemoTest : public PhysicsFixture {
 protected:
  SweepMemoTest() {
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    box("Tilted", {2, 0.5f, 1}, {1, 1.5f, 1}, {20, 30, 0});
    sphere("Ball", {-2, 0.6f, 0}, 0.6f);
    auto& pillar =
        place("Pillar", {0, 1, 2.5f}, {0, 0, 70}).addComponent<engine::CapsuleCollider>();
    pillar.radius = 0.3f;
    place("Roof", {0, 2.6f, -1}).addComponent<engine::MeshCollider>();  // a 10 m plane
    box("Zone", {0, 0.5f, -2.5f}, {2, 1, 1}).isTrigger = true;
    box("Hidden", {-2, 0.5f, 2.5f}).gameObject().setLayer(kIgnoredLayer);
    // A body of two boxes (a compound) and a body of one sphere.
    engine::BoxCollider& cart = box("Cart", {2.5f, 0.4f, -2}, {1, 0.8f, 1});
    body(cart, 1, false).isKinematic = true;
    box("Load", {2.5f, 1.1f, -2}, {0.5f, 0.6f, 0.5f}).transform().setParent(&cart.transform());
    body(sphere("Buoy", {-2.5f, 1.5f, -2}, 0.4f), 1, false).isKinematic = true;
    steps(5);  // the static ones settle in the broad phase's tree of things that stay put
    filter_.mask = LayerMask{~(1u << kIgnoredLayer)};
  }

  /// The same sweep without the memo and twice with it: all three give the very same hit.
  void expectSameSweeps(const Vec3& from, const Vec3& dir, float dist, bool opposing) {
    const btTransform start(btQuaternion::getIdentity(), engine::physics_detail::bt(from));
    QueryHit plain, first, again;
    const bool p = impl().sweep(capsule_, start, dir, dist, filter_, opposing, plain);
    const bool a = impl().sweep(capsule_, start, dir, dist, filter_, opposing, first, &memo_);
    const bool b = impl().sweep(capsule_, start, dir, dist, filter_, opposing, again, &memo_);
    const std::string where = "from " + text(from) + " along " + text(dir);
    ASSERT_EQ(p, a) << where;
    ASSERT_EQ(p, b) << where;
    if (!p) return;
    for (const QueryHit* h : {&first, &again}) {
      EXPECT_EQ(h->collider, plain.collider) << where;
      EXPECT_EQ(std::bit_cast<uint32_t>(h->fraction), std::bit_cast<uint32_t>(plain.fraction))
          << where;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(h->point[i]), std::bit_cast<uint32_t>(plain.point[i]))
            << where;
        EXPECT_EQ(std::bit_cast<uint32_t>(h->normal[i]), std::bit_cast<uint32_t>(plain.normal[i]))
            << where;
      }
    }
    hitNames_.insert(plain.collider->gameObject().name());
  }

  WorldImpl& impl() { return *physics().impl(); }

  btCapsuleShape capsule_{0.4f, 1.0f};
  SweepMemo memo_;
  QueryFilter filter_;
  std::set<std::string> hitNames_;
};

TEST_F(SweepMemoTest, HitsWhatBulletsSweepHitsOnEveryShapeAndBody) {
  const Vec3 dirs[] = {{1, 0, 0},  {-1, 0, 0}, {0, 0, 1},           {0, 0, -1},
                       {0, -1, 0}, {0, 1, 0},  {0.6f, -0.8f, 0.0f}, {-0.48f, 0.6f, 0.64f}};
  for (float x = -3; x <= 3; x += 0.75f)
    for (float z = -3; z <= 3; z += 0.75f)
      for (const Vec3& dir : dirs)
        for (const bool opposing : {true, false})
          expectSameSweeps({x, 1.05f, z}, dir, 2.5f, opposing);
  // Every kind of candidate was hit, and the filtered ones never were.
  for (const char* name : {"Ground", "Tilted", "Ball", "Pillar", "Roof", "Cart", "Load", "Buoy"})
    EXPECT_TRUE(hitNames_.count(name)) << name;
  EXPECT_FALSE(hitNames_.count("Zone"));
  EXPECT_FALSE(hitNames_.count("Hidden"));
}

/// Writes down the objects Bullet's own sweep offers (and the filter accepts), testing none.
struct OfferedBySweep final : btCollisionWorld::ConvexResultCallback {
  explicit OfferedBySweep(const QueryFilter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (filter.acceptObject(o)) offered.push_back(o);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override { return 1; }
  const QueryFilter& filter;
  mutable std::vector<const btCollisionObject*> offered;
};

TEST_F(SweepMemoTest, OffersTheCandidatesOfBulletsSweepInItsOrder) {
  const btCapsuleShape lying(0.3f, 0.8f);
  const btQuaternion turned(btVector3(1, 0, 1).normalized(), 0.7f);
  // Along axes, slanted, standing still, turning on the way, and at glancing angles.
  const Vec3 steps[] = {{2, 0, 0},      {0, -1.2f, 0},   {0.7f, 0.4f, -1.5f}, {0, 0, 0},
                        {0, 3, 0},      {2, 0.05f, 0},   {0.01f, -1, 0.3f},   {0, 0.1f, -0.6f},
                        {1e-7f, 0, -2}, {-1.5f, 0, 1.5f}};
  size_t offered = 0;
  std::vector<const btCollisionObject*> ours;
  for (float x = -3; x <= 3; x += 0.5f)
    for (float z = -3; z <= 3; z += 0.5f)
      for (const Vec3& step : steps)
        for (const btQuaternion& q : {btQuaternion::getIdentity(), turned}) {
          const btTransform from(q, btVector3(x, 1.05f, z));
          btTransform to = from;
          to.setOrigin(from.getOrigin() + engine::physics_detail::bt(step));
          if (step.y > 2) to.setRotation(btQuaternion(btVector3(0, 1, 0), 0.5f) * q);
          for (const btConvexShape* shape : {static_cast<const btConvexShape*>(&capsule_),
                                             static_cast<const btConvexShape*>(&lying)}) {
            OfferedBySweep bullet(filter_);
            impl().dyn.convexSweepTest(shape, from, to, bullet);
            impl().sweepCandidates(*shape, from, to, filter_, ours);
            ASSERT_EQ(ours, bullet.offered) << "from " << x << ", " << z << " by " << text(step);
            offered += ours.size();
          }
        }
  EXPECT_GT(offered, 1000u) << "the sweeps met the scene";
}

TEST_F(SweepMemoTest, WorksAHitOutAfreshOnceACandidateMovedOrChanged) {
  engine::GameObject& tilted = *world->find("Tilted");
  const Vec3 from{0.5f, 1.05f, 1}, dir{1, 0, 0};
  expectSameSweeps(from, dir, 2.5f, true);
  ASSERT_TRUE(hitNames_.count("Tilted"));
  const btTransform start(btQuaternion::getIdentity(), engine::physics_detail::bt(from));
  QueryHit before, after;
  ASSERT_TRUE(impl().sweep(capsule_, start, dir, 2.5f, filter_, true, before, &memo_));
  const std::function<void()> changes[] = {
      [&] {
        tilted.transform().setPosition({2.2f, 0.5f, 1});
      },
      [&] {
        tilted.transform().setEulerAngles({20, 40, 0});
      },
      [&] {
        tilted.getComponent<engine::BoxCollider>()->size = {1.4f, 1.5f, 1};
      }};
  for (const auto& change : changes) {
    change();
    physics().syncTransforms();
    ASSERT_TRUE(impl().sweep(capsule_, start, dir, 2.5f, filter_, true, after, &memo_));
    EXPECT_NE(after.fraction, before.fraction);
    expectSameSweeps(from, dir, 2.5f, true);
    before = after;
  }
}

}  // namespace
