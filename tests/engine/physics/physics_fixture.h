// A world with its physics, helpers to build colliders and bodies, and a component that
// records the contact and trigger calls it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/transform.h"
#include "support/world_fixture.h"

namespace physics_testing {

/// Calls received by ContactRecorder components of a world, as "Object.hook:Other".
struct ContactLog {
  std::vector<std::string> lines;
};

class ContactRecorder final : public engine::Component {
  LC_COMPONENT(ContactRecorder)

 public:
  static void describe(engine::ClassBuilder<ContactRecorder>& b);
  /// Runs after each call is written down (hook name, the other collider).
  std::function<void(const std::string&, engine::Collider&)> action;
  engine::Collision lastCollision;
  int collisions = 0;

  void onTriggerEnter(engine::Collider& other) override { note("enter", other); }
  void onTriggerStay(engine::Collider& other) override { note("stay", other); }
  void onTriggerExit(engine::Collider& other) override { note("exit", other); }
  void onCollisionEnter(const engine::Collision& c) override {
    lastCollision = c;
    ++collisions;
    note("collide", *c.collider);
  }

 private:
  void note(const std::string& hook, engine::Collider& other);
};

class PhysicsFixture : public testing_support::WorldFixture {
 protected:
  static constexpr float kStep = engine::Time::kFixedDeltaTime;

  engine::PhysicsWorld& physics() { return engine::PhysicsWorld::of(*world); }
  /// Runs `n` frames of one physics step each.
  void steps(int n = 1) {
    for (int i = 0; i < n; ++i) world->runFrame(kStep);
  }
  std::vector<std::string>& contactLines() { return world->service<ContactLog>().lines; }

  engine::GameObject& place(const std::string& name, const engine::Vec3& pos,
                            const engine::Vec3& euler = {0, 0, 0}) {
    engine::GameObject& o = make(name);
    o.transform().setPosition(pos);
    o.transform().setEulerAngles(euler);
    return o;
  }
  engine::BoxCollider& box(const std::string& name, const engine::Vec3& pos,
                           const engine::Vec3& size = {1, 1, 1},
                           const engine::Vec3& euler = {0, 0, 0}) {
    auto& c = place(name, pos, euler).addComponent<engine::BoxCollider>();
    c.size = size;
    return c;
  }
  engine::SphereCollider& sphere(const std::string& name, const engine::Vec3& pos,
                                 float radius = 0.5f) {
    auto& c = place(name, pos).addComponent<engine::SphereCollider>();
    c.radius = radius;
    return c;
  }
  engine::Rigidbody& body(engine::Collider& c, float mass = 1, bool gravity = true) {
    auto& rb = c.gameObject().addComponent<engine::Rigidbody>();
    rb.mass = mass;
    rb.useGravity = gravity;
    return rb;
  }
  ContactRecorder& recorder(engine::Component& on) {
    return on.gameObject().addComponent<ContactRecorder>();
  }
  engine::Vec3 pos(const engine::Component& c) const { return c.transform().position(); }
};

}  // namespace physics_testing
