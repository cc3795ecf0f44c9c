// Transforms: cached world placement and change counts through any history of changes,
// reads and re-parenting on a small tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/world_fixture.h"

namespace {

using engine::Mat4;
using engine::Quat;
using engine::Transform;
using engine::Vec3;

class Transforms : public testing_support::WorldFixture {};

// The world matrix made from the local values up the chain, without any cache.
Mat4 chainMatrix(const Transform& t) {
  const Mat4 local = glm::translate(Mat4(1.0f), t.localPosition()) *
                     glm::mat4_cast(t.localRotation()) * glm::scale(Mat4(1.0f), t.localScale());
  return t.parent() ? chainMatrix(*t.parent()) * local : local;
}

// The world rotation and scale as products of the local ones up the chain.
Quat chainRotation(const Transform& t) {
  return t.parent() ? chainRotation(*t.parent()) * t.localRotation() : t.localRotation();
}
Vec3 chainScale(const Transform& t) {
  return t.parent() ? chainScale(*t.parent()) * t.localScale() : t.localScale();
}

// Any sequence of local changes, reads and re-parentings: each read gives what the chain gives,
// and a change grows the count of the changed transform and its descendants and of no other.
TEST_F(Transforms, CachesAndChangeCountsFollowEveryHistory) {
  std::vector<Transform*> nodes;
  for (int i = 0; i < 8; ++i) {
    Transform* parent = i == 0 ? nullptr : nodes[static_cast<size_t>((i - 1) / 2)];
    nodes.push_back(&make("n" + std::to_string(i), parent).transform());
  }
  std::mt19937 rng(7);
  auto pick = [&] {
    return nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(rng)];
  };
  auto value = [&] { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng); };
  for (int step = 0; step < 3000; ++step) {
    std::vector<uint64_t> before;
    for (const Transform* t : nodes) before.push_back(t->changeCount());
    Transform& t = *pick();
    const int op = std::uniform_int_distribution<int>(0, 5)(rng);
    if (op == 0) t.setLocalPosition({value(), value(), value()});
    if (op == 1) t.setLocalRotation(engine::quatFromEuler({value() * 90, value() * 90, 0}));
    if (op == 2) t.setLocalScale({1.5f + value() * 0.5f, 1.0f, 1.2f});
    if (op == 3) {  // re-parent, under a node outside its own subtree or to the top
      Transform* p = pick();
      if (p->isChildOf(t)) p = nullptr;
      if (p == t.parent()) continue;  // no change at all
      t.setParent(p, std::uniform_int_distribution<int>(0, 1)(rng) == 1);
    }
    if (op >= 4) {  // a read refreshes the caches of this one and its ancestors only
      const Mat4 expected = chainMatrix(t);
      const Mat4& got = t.localToWorld();
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) ASSERT_NEAR(got[c][r], expected[c][r], 1e-3f) << step;
      ASSERT_NEAR(std::abs(glm::dot(t.rotation(), chainRotation(t))), 1.0f, 1e-3f) << step;
      ASSERT_NEAR(glm::length(t.lossyScale() - chainScale(t)), 0.0f, 1e-3f) << step;
      continue;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]->isChildOf(t))
        ASSERT_GT(nodes[i]->changeCount(), before[i]) << "step " << step << " node " << i;
      else
        ASSERT_EQ(nodes[i]->changeCount(), before[i]) << "step " << step << " node " << i;
    }
  }
}

// A transform with few changes moved under a parent with none still counts a change, for it
// and for its children (the count is summed up the chain and must not fall).
TEST_F(Transforms, ReparentingUnderAQuietParentStillCountsAChange) {
  Transform& busy = make("busy").transform();
  Transform& child = make("child", &busy).transform();
  Transform& grandchild = make("grandchild", &child).transform();
  Transform& quiet = make("quiet").transform();
  for (int i = 0; i < 50; ++i) busy.setLocalPosition({static_cast<float>(i), 0, 0});
  for (bool keepWorld : {false, true}) {
    const uint64_t childBefore = child.changeCount();
    const uint64_t grandBefore = grandchild.changeCount();
    child.setParent(&quiet, keepWorld);
    EXPECT_GT(child.changeCount(), childBefore);
    EXPECT_GT(grandchild.changeCount(), grandBefore);
    child.setParent(&busy, keepWorld);
  }
  const Vec3 world = grandchild.position();
  child.setParent(nullptr, true);
  EXPECT_NEAR(glm::length(grandchild.position() - world), 0.0f, 1e-4f);
}

}  // namespace
