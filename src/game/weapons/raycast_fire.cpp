/*
 * Turns shots and melee strikes into ray casts and carries out what a hit causes. fire(),
 * firebullet() and fireMelee() all end in cast(), which pushes the body, sends the damage message,
 * draws the tracer, strikes targeted objects and places the impact effect, in that order. Damage
 * can destroy the object at several of these steps, so it is held through a Ref and looked up
 * again before each further use. Apart from this, onFixedUpdate() watches for enemies ahead and
 * only raises an event; it casts no shot itself.
 */
#include "game/weapons/raycast_fire.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_event.h"

namespace game {

LC_DEFINE_CLASS(raycastfire)

void raycastfire::describe(engine::ClassBuilder<raycastfire>& b) {
  using R = raycastfire;
  b.field("force", &R::force)
      .range(0, 1e6)
      .field("damage", &R::damage)
      .range(0, 1e9)
      .field("range", &R::range)
      .positive()
      .atMost(1e4)
      .field("mask", &R::mask)
      .field("enemyMask", &R::enemyMask)
      .field("projectilecount", &R::projectilecount)
      .range(0, 64)
      .field("inaccuracy", &R::inaccuracy)
      .range(0, 10)
      .field("lineprefab", &R::lineprefab)
      .field("currentmuzzle", &R::currentmuzzle)
      .field("impactnormal", &R::impactnormal)
      .field("impactconcrete", &R::impactconcrete)
      .field("impactwood", &R::impactwood)
      .field("impactblood", &R::impactblood)
      .field("impactwater", &R::impactwater)
      .field("impactmetal", &R::impactmetal)
      .field("impactglass", &R::impactglass)
      .field("impactmelee", &R::impactmelee)
      .field("impactnodecal", &R::impactnodecal)
      .field("TargetedTags", &R::TargetedTags)
      .maxCount(16)
      .field("waitTimeBtwFire", &R::waitTimeBtwFire)
      .range(0, 3600)
      .field("lastShootTime", &R::lastShootTime)
      .method("fire", &R::fire)
      .method("firebullet", &R::firebullet)
      .method("fireMelee", &R::fireMelee);
}

// Each projectile draws its own spread and carries the full damage, so 8 projectiles at damage 50
// can deal 400 to one target. A count of 0 casts nothing.
void raycastfire::fire() {
  for (int32_t i = 0; i < projectilecount; ++i) firebullet();
}

void raycastfire::firebullet() { cast({inaccuracy, range, force, damage, false}); }

void raycastfire::fireMelee() {
  cast({kMeleeSpread, kMeleeRange, kMeleeForce, kMeleeDamage, true});
}

void raycastfire::cast(const Ray& ray) {
  engine::World& w = world();
  const engine::Transform& t = transform();
  engine::Random& random = w.random();
  // The two offsets are added to the forward axis as slopes, not angles. A spread of 0.1 moves the
  // aim at most 1 unit up or down and 1 unit sideways at a distance of 10, about 5.7 degrees each
  // way.
  const float up = random.range(-ray.spread, ray.spread);
  const float side = random.range(-ray.spread, ray.spread);
  const engine::Vec3 direction = t.forward() + t.up() * up + t.right() * side;
  lastDirection_ = direction;
  // Counted before the hit test, so a miss raises raysCast_ and updates lastDirection_ too.
  ++raysCast_;
  engine::RaycastHit hit;
  if (!engine::PhysicsWorld::of(w).raycast(t.position(), direction, ray.length, mask, hit)) return;
  engine::Ref<engine::GameObject> target = hit.gameObject();
  if (engine::Rigidbody* body = hit.rigidbody)
    body->AddForceAtPosition(direction * ray.push, hit.point, engine::ForceMode::Force);
  if (engine::GameObject* o = target.get())
    o->sendMessageUpwards("Damage", ray.damage, engine::MessageOptions::DontRequireReceiver);
  if (!ray.melee) tracer(hit.point);
  // Looked up again because the message above may have run code that destroyed the object. The
  // loop below does the same for each tag, since a strike can destroy it as well; a tag listed
  // twice strikes twice.
  engine::GameObject* o = target.get();
  if (!o) return;  // a "Damage" receiver destroyed what was hit
  // A knife's strike reaches a targeted enemy part like a shot does, with the strike's own
  // damage: the "Damage" message alone has no receiver on the zombies.
  for (const std::string& tag : TargetedTags)
    if (engine::GameObject* still = target.get(); still && still->compareTag(tag))
      strike(hit.point, *still, ray.damage);
  if (target) impact(hit, ray.melee);
}

void raycastfire::tracer(const engine::Vec3& to) {
  engine::GameObject* proto = lineprefab.get();
  if (!proto) return;
  engine::GameObject* line =
      world().instantiate(*proto, transform().position(), transform().rotation());
  if (!line) return;
  if (auto* r = line->getComponent<engine::LineRenderer>()) {
    // A line needs a start and an end point, so a template with fewer than two gets room for both.
    // The start falls back to this object's own position when no muzzle is set.
    if (r->positionCount() < 2) r->setPositionCount(2);
    const engine::Transform* from = currentmuzzle.get();
    (void)r->setPosition(0, from ? from->position() : transform().position());
    (void)r->setPosition(1, to);
  }
}

engine::GameObject* raycastfire::impactFor(std::string_view tag, bool melee) const {
  // Flesh is tested ahead of melee so that a knife also leaves the blood effect; every other tag,
  // even an unknown one, gives a melee hit impactmelee.
  if (tag == "flesh") return impactblood.get();
  if (melee) return impactmelee.get();
  if (tag == "Untagged") return impactnormal.get();
  if (tag == "concrete") return impactconcrete.get();
  if (tag == "nodecal") return impactnodecal.get();
  if (tag == "metal") return impactmetal.get();
  if (tag == "wood") return impactwood.get();
  if (tag == "water") return impactwater.get();
  if (tag == "glass") return impactglass.get();
  return nullptr;
}

void raycastfire::impact(const engine::RaycastHit& hit, bool melee) {
  engine::GameObject* o = hit.gameObject();
  engine::GameObject* proto = o ? impactFor(o->tag(), melee) : nullptr;
  if (!proto) return;
  // Up along the surface normal, then a random turn about that axis.
  const engine::Vec3 n =
      glm::length(hit.normal) > 1e-6f ? glm::normalize(hit.normal) : engine::Vec3(0, 1, 0);
  // The cross product gives the axis that tilts up onto the normal, its length the sine of the
  // angle, and n.y the cosine. A wall with normal (1, 0, 0) gives sine 1 and cosine 0, a tilt of
  // 90 degrees. Floors and ceilings have no usable axis, so they take no turn or a half turn about
  // x.
  const engine::Vec3 axis = glm::cross(engine::Vec3(0, 1, 0), n);
  const float sine = glm::length(axis);
  const engine::Quat toNormal =
      sine > 1e-6f ? glm::angleAxis(std::atan2(sine, n.y), axis / sine)
                   : (n.y >= 0 ? engine::Quat(1, 0, 0, 0) : engine::quatAngleAxis(180, {1, 0, 0}));
  const float turn = static_cast<float>(world().random().range(-90, 90));
  // The random turn stands on the right, so it acts first, about the effect's own up axis, and the
  // tilt then carries that axis onto the normal. Swapped, the effect would spin about world up and
  // leave the surface.
  const engine::Quat rotation = toNormal * engine::quatAngleAxis(turn, {0, 1, 0});
  if (engine::GameObject* effect = world().instantiate(*proto, hit.point, rotation))
    effect->transform().setParent(&o->transform(), true);
}

void raycastfire::Shoot(const engine::Vec3& targetPointPosition, engine::GameObject& carObject) {
  strike(targetPointPosition, carObject, damage);
}

void raycastfire::strike(const engine::Vec3& point, engine::GameObject& carObject, float amount) {
  // The zombie's ApplyDamage() may destroy the object, so the hit box is looked for through this
  // Ref. An object with both components takes the damage in both.
  engine::Ref<engine::GameObject> target = &carObject;
  ++targetedHits_;
  if (auto* z = carObject.getComponent<ZombieAiController>()) z->ApplyDamage(amount, point);
  if (engine::GameObject* o = target.get())
    if (auto* box = o->getComponent<HitBox>()) box->ApplyDamage(amount, point);
  EventCaller::Raise(world(), &EventCaller::PlayerShootEventTrigger);
}

void raycastfire::onFixedUpdate() {
  engine::World& w = world();
  const engine::Transform& t = transform();
  engine::RaycastHit hit;
  if (!engine::PhysicsWorld::of(w).raycast(t.position(), t.forward(), range, enemyMask, hit))
    return;
  const float now = w.time().time();
  // The pause limits only the event: fire() neither reads nor sets lastShootTime. With a wait of
  // 0.05, an event at 2.00 s holds the next back until 2.05 s.
  if (now < lastShootTime + waitTimeBtwFire) return;
  lastShootTime = now;
  EventCaller::Raise(w, &EventCaller::AutoShoot);
}

}  // namespace game
