/*
 * Flies an arrow by physics force, finds what it strikes and leaves it stuck there. Each fixed
 * step first sweeps the path covered since the last one, then pushes the arrow on; the sweep and
 * the collision callback both end in hit(), which runs once per arrow. hit() takes the arrow out
 * of the physics, attaches it to the target, deals the damage and hands the arrow to the world's
 * StuckArrows record, which limits how many remain.
 */
#include "game/weapons/arrow.h"

#include <algorithm>

#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/weapons/bows.h"

namespace game {

LC_DEFINE_CLASS(arrow)

void StuckArrows::add(engine::World& world, engine::GameObject& arrowObject, int32_t limit) {
  // Arrows destroyed by other means leave empty references, which must not use up places under the
  // limit.
  std::erase_if(stuck, [](const engine::Ref<engine::GameObject>& a) { return !a; });
  stuck.emplace_back(&arrowObject);
  // At least one arrow is kept, the newest: a limit of 0 gives a bound of 1.
  const size_t bound = static_cast<size_t>(std::max(limit, 1));
  while (stuck.size() > bound) {
    if (engine::GameObject* oldest = stuck.front().get()) world.destroy(*oldest);
    // Popped even when the reference is empty, so the loop always ends.
    stuck.pop_front();
  }
}

int32_t StuckArrows::count() {
  std::erase_if(stuck, [](const engine::Ref<engine::GameObject>& a) { return !a; });
  return static_cast<int32_t>(stuck.size());
}

void arrow::describe(engine::ClassBuilder<arrow>& b) {
  b.field("speed", &arrow::speed)
      .range(0, 1e6)
      .field("damage", &arrow::damage)
      .range(0, 1e9)
      .field("TargetedTags", &arrow::TargetedTags)
      .maxCount(16)
      .field("stuckLimit", &arrow::stuckLimit)
      .range(1, 1000)
      .field("flightSeconds", &arrow::flightSeconds)
      .positive()
      .atMost(3600);
}

void arrow::onStart() {
  // The game state's tags replace the arrow's own list, which stays in use only when there is no
  // instance.
  GameStateHandler::WithInstance(world(),
                                 [&](const GameStateHandler& s) { TargetedTags = s.TargetedTags; });
  launchedAt_ = world().time().time();
}

void arrow::onUpdate() {
  // Only arrows still in flight time out; stuck ones are retired by StuckArrows.
  if (!stuck_ && world().time().time() - launchedAt_ > flightSeconds) world().destroy(gameObject());
}

bool arrow::ignores(const engine::Collider& c) const {
  // Its own colliders, triggers, and the player who shot it (the launch point is close to the
  // player's capsule).
  return &c.gameObject() == &gameObject() || c.transform().isChildOf(transform()) || c.isTrigger ||
         c.gameObject().compareTag("Player");
}

void arrow::onFixedUpdate() {
  if (stuck_) return;
  auto* body = getComponent<engine::Rigidbody>();
  if (!body || !body->enabled()) return;
  // Must run before lastPosition_ is overwritten below, and a hit ends the step without a further
  // push.
  if (sweep()) return;
  // Every physics step rather than every frame: the same flight at any frame rate.
  body->AddRelativeForce({0, 0, speed});
  lastPosition_ = transform().position();
  // Kept for hit(), since a collision may already have turned the body by the time it is reported.
  flightRotation_ = transform().rotation();
  hasLast_ = true;
}

// Catches colliders the arrow would jump over: at 60 units per second and 50 steps per second it
// moves 1.2 units between checks. The first step has no earlier position, so nothing is swept.
bool arrow::sweep() {
  if (!hasLast_) return false;
  const engine::Vec3 now = transform().position();
  const engine::Vec3 path = now - lastPosition_;
  const float length = glm::length(path);
  if (length < 1e-5f) return false;
  engine::PhysicsWorld& physics = engine::PhysicsWorld::of(world());
  const engine::LayerMask mask = physics.collisionMask(gameObject().layer());
  for (const engine::RaycastHit& h : physics.raycastAll(lastPosition_, path, length, mask))
    if (h.collider && !ignores(*h.collider)) {
      hit(*h.collider, h.point);
      return true;
    }
  return false;
}

void arrow::onCollisionEnter(const engine::Collision& collision) {
  if (stuck_ || !collision.collider || ignores(*collision.collider)) return;
  const engine::Vec3 point =
      collision.contacts.empty() ? transform().position() : collision.contacts.front().point;
  hit(*collision.collider, point);
}

void arrow::hit(engine::Collider& what, const engine::Vec3& point) {
  // Set before anything else so that a later contact or step cannot count a second hit.
  stuck_ = true;
  engine::World& w = world();
  // Damage can destroy the target, so it is held by reference and looked up again before each use
  // below.
  engine::Ref<engine::GameObject> target = &what.gameObject();
  // Out of the physics at once (a later step of this frame must not move it), removed at the
  // end of the frame; its colliders go quiet so it neither blocks nor joins what it is in.
  if (auto* body = getComponent<engine::Rigidbody>()) {
    body->setEnabled(false);
    w.destroy(*body);
  }
  for (engine::Collider* c : gameObject().getComponentsInChildren<engine::Collider>(true))
    c->setEnabled(false);
  transform().setParent(&what.transform(), true);
  transform().setPosition(point);
  // Restores the flight direction, which also sets the direction of the push below.
  if (hasLast_) transform().setRotation(flightRotation_);
  stuckIn_ = target;
  const engine::Vec3 forward = transform().forward();
  if (engine::Rigidbody* pushed = what.attachedRigidbody())
    pushed->AddForceAtPosition(forward * kHitPush, point);
  StuckArrows& record = w.service<StuckArrows>();
  ++record.hits;
  bool targeted = false;
  for (const std::string& tag : TargetedTags)
    if (engine::GameObject* o = target.get(); o && o->compareTag(tag)) {
      ++record.targetedHits;
      targeted = true;
      Shoot(*o);
    }
  // The launcher hears of every hit, with targeted telling whether a listed tag matched.
  if (ArrowLauncher* l = shooter_.get()) l->countHit(targeted);
  // Sent whether or not a tag matched.
  if (engine::GameObject* o = target.get())
    o->sendMessageUpwards("Damage", damage, engine::MessageOptions::DontRequireReceiver);
  // The arrow is now a child of what it hit and may have been destroyed along with it.
  if (!isDestroyed()) record.add(w, gameObject(), stuckLimit);
}

void arrow::launchedBy(ArrowLauncher& launcher) { shooter_ = &launcher; }

// The two damage paths are independent, so an object with both components takes both. The event is
// raised even when it has neither.
void arrow::Shoot(engine::GameObject& carObject) {
  engine::Ref<engine::GameObject> target = &carObject;
  if (auto* z = carObject.getComponent<ZombieAiController>()) z->ApplyDamage(damage);
  if (engine::GameObject* o = target.get())
    if (auto* box = o->getComponent<HitBox>()) box->ApplyDamage(damage);
  EventCaller::Raise(world(), &EventCaller::PlayerShootEventTrigger);
}

}  // namespace game
