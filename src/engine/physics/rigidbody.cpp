// Rigidbody: velocities and forces on the Bullet body behind the component.
#include <fmt/format.h>

#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace engine {

using namespace physics_detail;

namespace {

// NaN or infinity in a single component is enough to reject the whole vector.
bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The Bullet body in the physics now, with pending changes and changed fields applied first,
/// or nullptr.
btRigidBody* liveBody(const Rigidbody& rb) {
  // A reference, so the final inWorld check sees whatever the sync below changed.
  BodyState& st = rb.physicsState();
  if (!st.registered) return nullptr;
  // Even the const getters can therefore trigger a sync, which is why the constness is cast away
  // below.
  if (st.dirty || !st.inWorld || fieldsChanged(rb)) {
    if (WorldImpl* w = implOf(rb)) {
      w->syncStructure();
      w->syncBody(const_cast<Rigidbody&>(rb));
    }
  }
  return st.inWorld ? st.body.get() : nullptr;
}

/// The body when forces may be applied to it (non-kinematic) and `v` is usable.
btRigidBody* forceTarget(Rigidbody& rb, const Vec3& v, const char* what) {
  // Tested before liveBody, so a rejected value causes no sync. Only this case logs; a missing or
  // kinematic body yields nullptr silently.
  if (!finite(v)) {
    rb.world().log().warning(fmt::format("Rigidbody on '{}': {} with a non-finite value ignored",
                                         rb.gameObject().path(), what));
    return nullptr;
  }
  btRigidBody* b = liveBody(rb);
  return b && !rb.physicsState().kinematic ? b : nullptr;
}

}  // namespace

Rigidbody::Rigidbody() : state_(std::make_unique<BodyState>()) {}
// Defaulted here, where BodyState is a complete type, as destroying the unique_ptr requires.
Rigidbody::~Rigidbody() = default;

void Rigidbody::onEnable() {
  if (WorldImpl* w = PhysicsWorld::of(world()).impl()) w->registerBody(*this);
}

void Rigidbody::onDisable() {
  if (WorldImpl* w = implOf(*this)) w->unregisterBody(*this);
}

Vec3 Rigidbody::velocity() const {
  const btRigidBody* b = liveBody(*this);
  return b ? vec(b->getLinearVelocity()) : Vec3(0);
}

void Rigidbody::setVelocity(const Vec3& v) {
  if (btRigidBody* b = forceTarget(*this, v, "setVelocity")) {
    b->setLinearVelocity(bt(v));
    // Setting a velocity does not wake a sleeping Bullet body, and the step would skip it.
    b->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  const btRigidBody* b = liveBody(*this);
  return b ? vec(b->getAngularVelocity()) : Vec3(0);
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (btRigidBody* b = forceTarget(*this, w, "setAngularVelocity")) {
    b->setAngularVelocity(bt(w));
    b->activate(true);
  }
}

Vec3 Rigidbody::worldCenterOfMass() const {
  const btRigidBody* b = liveBody(*this);
  // Without a live body the transform's position stands in for the centre of mass.
  return b ? vec(b->getCenterOfMassPosition()) : transform().position();
}

bool Rigidbody::isSleeping() const {
  const btRigidBody* b = liveBody(*this);
  // Having no live body counts as not sleeping.
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = liveBody(*this); b && !state_->kinematic) b->activate(true);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  btRigidBody* b = forceTarget(*this, force, "AddForce");
  if (!b) return;
  // Bullet stores the inverse mass, 0 for an immovable body. m is then 0 too, which avoids
  // dividing by zero and turns the two mass-independent modes into no-ops.
  const float m = b->getInvMass() > 0 ? 1 / b->getInvMass() : 0;
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(bt(force)); break;
    // Bullet divides by the mass again, so it cancels: at mass 2, an acceleration of 3 becomes a
    // force of 6 and still accelerates by 3. Forces accumulate until the step, while the impulses
    // below change the velocity at once.
    case ForceMode::Acceleration: b->applyCentralForce(bt(force) * m); break;
    case ForceMode::Impulse: b->applyCentralImpulse(bt(force)); break;
    case ForceMode::VelocityChange: b->applyCentralImpulse(bt(force) * m); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vec3& force, ForceMode mode) {
  const btRigidBody* b = liveBody(*this);
  if (!b) return;
  // Only the rotation is applied, since a direction has no position. AddForce then does the finite
  // and kinematic checks, so its name appears in a warning.
  AddForce(vec(b->getWorldTransform().getBasis() * bt(force)), mode);
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  btRigidBody* b = forceTarget(*this, torque, "AddTorque");
  if (!b) return;
  const btVector3 t = bt(torque);
  // Acceleration and VelocityChange ignore the inertia: scale by it.
  const btMatrix3x3 inertia = b->getInvInertiaTensorWorld().inverse();
  switch (mode) {
    case ForceMode::Force: b->applyTorque(t); break;
    // Bullet multiplies by the inverse inertia, which cancels this factor and leaves t as the
    // angular acceleration.
    case ForceMode::Acceleration: b->applyTorque(inertia * t); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b->applyTorqueImpulse(inertia * t); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vec3& torque, ForceMode mode) {
  const btRigidBody* b = liveBody(*this);
  if (!b) return;
  AddTorque(vec(b->getWorldTransform().getBasis() * bt(torque)), mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode) {
  btRigidBody* b = forceTarget(*this, force, "AddForceAtPosition");
  // A non-finite point drops the call without a warning, unlike a non-finite force.
  if (!b || !finite(point)) return;
  const float m = b->getInvMass() > 0 ? 1 / b->getInvMass() : 0;
  // Bullet wants the offset from the centre of mass in world axes, and the torque is rel x force:
  // offset (1,0,0) with force (0,2,0) gives (0,0,2).
  const btVector3 rel = bt(point) - b->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b->applyForce(bt(force), rel); break;
    // Only the mass is cancelled here; the resulting spin still depends on the inertia.
    case ForceMode::Acceleration: b->applyForce(bt(force) * m, rel); break;
    case ForceMode::Impulse: b->applyImpulse(bt(force), rel); break;
    case ForceMode::VelocityChange: b->applyImpulse(bt(force) * m, rel); break;
  }
  b->activate(true);
}

}  // namespace engine
