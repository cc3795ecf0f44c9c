// Navigation test support: a box that is a geometry source (standing in for a static collider)
// and a world fixture that lays out a level of boxes with a navigation surface and agents.
#pragma once

#include <string>

#include "engine/geometry/geometry_source.h"
#include "engine/navigation/navigation.h"
#include "support/world_fixture.h"

namespace nav_testing {

/// A solid box of `size` centred on its object, baked into meshes when `isStatic`; `broken`
/// makes it hand out a triangle with an index past its vertices.
class TestBlock final : public engine::Component, public engine::GeometrySource {
  LC_COMPONENT(TestBlock)

 public:
  static void describe(engine::ClassBuilder<TestBlock>& b);
  void appendWorldTriangles(engine::MeshData& out) const override;
  bool isStaticGeometry() const override { return isStatic; }

  engine::Vec3 size{1, 1, 1};
  bool isStatic = true;
  bool broken = false;
};

class NavFixture : public testing_support::WorldFixture {
 protected:
  engine::NavigationSystem& nav() { return engine::NavigationSystem::of(*world); }
  /// A box centred at `center`.
  engine::GameObject& block(const std::string& name, engine::Vec3 center, engine::Vec3 size);
  /// A square floor whose top is at y = 0.
  engine::GameObject& ground(float size = 40) {
    return block("Ground", {0, -0.5f, 0}, {size, 1, size});
  }
  /// A surface on a new root object; it builds in the next frame's start pass.
  engine::NavMeshSurface& surface(const std::string& name = "Environment");
  engine::NavMeshAgent& agent(engine::Vec3 position, const std::string& name = "Zombie");
  /// Runs frames until `done()` holds or `seconds` of game time have passed.
  template <class F>
  bool runUntil(F done, float seconds) {
    const float end = world->time().time() + seconds;
    while (!done()) {
      if (world->time().time() >= end) return false;
      frames(1);
    }
    return true;
  }
};

}  // namespace nav_testing
