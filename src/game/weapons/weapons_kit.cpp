/*
 * Holds the components around the guns: thrown grenades, melee strikes, ammunition pickups,
 * ladders and the touch layout. Throwing and striking start from messages and finish in routines
 * after a delay, so that the effect can follow the animation. The thrower and the pickup go
 * through the weaponselector instance, which owns the grenade count and the reserves, while the
 * ladder writes its state straight into the playercontroller. A thrown grenade is independent of
 * its thrower and ends itself after its blast. The layout switcher depends only on a stored
 * setting and on the input seen each frame.
 */
#include "game/weapons/weapons_kit.h"

#include <algorithm>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/raycast_fire.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(GrenadeThrower)
LC_DEFINE_CLASS(Grenade)
LC_DEFINE_CLASS(MeleeWeapon)
LC_DEFINE_CLASS(AmmoPickup)
LC_DEFINE_CLASS(LadderVolume)
LC_DEFINE_CLASS(TouchLayoutSwitcher)

// ---- grenades ------------------------------------------------------------------------------

void GrenadeThrower::describe(engine::ClassBuilder<GrenadeThrower>& b) {
  using G = GrenadeThrower;
  b.field("grenadePrefab", &G::grenadePrefab)
      .field("throwPoint", &G::throwPoint)
      .field("throwDelay", &G::throwDelay)
      .range(0, 10)
      .field("throwSpeed", &G::throwSpeed)
      .range(0, 200)
      .field("throwUp", &G::throwUp)
      .range(-100, 100)
      .message("throwstuff", &G::throwstuff);
}

void GrenadeThrower::throwstuff() {
  weaponselector* inventory = weaponselector::Instance(world());
  // The grenade is taken from the count before the animation starts, so a message that arrives
  // with none left does nothing at all.
  if (!inventory || !inventory->takeGrenade()) return;
  if (auto* a = getComponent<engine::Animation>()) a->Play();
  startRoutine(release());
}

engine::Routine GrenadeThrower::release() {
  co_await engine::waitSeconds(throwDelay);
  engine::GameObject* proto = grenadePrefab.get();
  if (!proto) co_return;
  // Position and rotation come from the throw point, or from this object when none is set.
  const engine::Transform& from = throwPoint ? *throwPoint : transform();
  // The grenade flies along the view (the camera above the hand), whatever the hand's pose.
  const engine::Camera* view = GameObjectsContainer::PlayerCamera(world());
  const engine::Vec3 forward = view ? view->transform().forward() : from.forward();
  engine::GameObject* g = world().instantiate(*proto, from.position(), from.rotation());
  if (!g) co_return;
  ++thrown_;
  // The upward part is added in world space on top of the view direction. Looking along (0, 0, 1)
  // with speed 10 and throwUp 3 gives a velocity of (0, 3, 10).
  if (auto* body = g->getComponent<engine::Rigidbody>())
    body->setVelocity(forward * throwSpeed + engine::Vec3(0, throwUp, 0));
}

void Grenade::describe(engine::ClassBuilder<Grenade>& b) {
  b.field("fuse", &Grenade::fuse)
      .range(0, 60)
      .field("radius", &Grenade::radius)
      .positive()
      .atMost(100)
      .field("damage", &Grenade::damage)
      .range(0, 1e9)
      .field("force", &Grenade::force)
      .range(0, 1e7)
      .field("mask", &Grenade::mask)
      .field("explosionEffect", &Grenade::explosionEffect)
      .method("Explode", &Grenade::Explode);
}

void Grenade::onStart() { startRoutine(burn()); }

engine::Routine Grenade::burn() {
  co_await engine::waitSeconds(fuse);
  Explode();
}

float Grenade::damageAt(float distance, float radius, float damage) {
  // Damage falls in a straight line from the centre to the edge. With radius 5 and damage 100 it
  // is 100 at distance 0, 50 at 2.5 and 0 from 5 on. Testing the radius first keeps the division
  // below away from zero.
  if (!(radius > 0) || distance >= radius) return 0;
  return damage * (1 - std::max(distance, 0.0f) / radius);
}

void Grenade::Explode() {
  // Explode is also registered as a method, so the fuse and another caller can both reach it; the
  // second call does nothing.
  if (exploded_) return;
  exploded_ = true;
  engine::World& w = world();
  const engine::Vec3 centre = transform().position();
  // The targets are collected first and hurt afterwards. They are held as references and read
  // again before use, because damage to one may remove another.
  std::vector<engine::Ref<ZombieAiController>> enemies;
  std::vector<engine::Ref<HealthManager>> vehicles;
  std::vector<engine::Ref<engine::Rigidbody>> bodies;
  for (engine::Collider* c : engine::PhysicsWorld::of(w).overlapSphere(centre, radius, mask)) {
    engine::GameObject& o = c->gameObject();
    // The grenade's own colliders can lie inside the sphere and are skipped.
    if (&o == &gameObject()) continue;
    // Each enemy once, however many of its parts are inside.
    if (auto* z = o.getComponentInParent<ZombieAiController>(); z && z->isAlvie())
      if (std::none_of(enemies.begin(), enemies.end(), [&](auto& r) { return r.get() == z; }))
        enemies.emplace_back(z);
    if (auto* h = o.getComponentInParent<HealthManager>())
      if (std::none_of(vehicles.begin(), vehicles.end(), [&](auto& r) { return r.get() == h; }))
        vehicles.emplace_back(h);
    // Kinematic bodies are left out because forces do not move them.
    if (engine::Rigidbody* body = c->attachedRigidbody(); body && !body->isKinematic)
      if (std::none_of(bodies.begin(), bodies.end(), [&](auto& r) { return r.get() == body; }))
        bodies.emplace_back(body);
  }
  for (auto& ref : enemies)
    if (ZombieAiController* z = ref.get()) {
      // Distance is measured to a point 1 above the enemy's origin. A grenade level with that
      // origin and 3 away is therefore about 3.16 from it, which at radius 5 and damage 100 gives
      // about 37.
      const engine::Vec3 p = z->transform().position() + engine::Vec3(0, 1, 0);
      const float d = damageAt(glm::distance(p, centre), radius, damage);
      // An enemy that carries a HealthManager itself is left to the next loop, so one blast does
      // not hurt it through both components.
      if (d > 0 && !z->getComponent<HealthManager>()) z->ApplyDamage(d, p);
    }
  for (auto& ref : vehicles)
    if (HealthManager* h = ref.get()) {
      const engine::Vec3 p = h->transform().position();
      const float d = damageAt(glm::distance(p, centre), radius, damage);
      if (d > 0) h->ApplyDamage(d, p);
    }
  for (auto& ref : bodies)
    if (engine::Rigidbody* body = ref.get()) {
      engine::Vec3 away = body->worldCenterOfMass() - centre;
      const float d = glm::length(away);
      // A body centred on the blast has no direction to be pushed in, so it goes straight up; this
      // also avoids dividing by zero.
      away = d > 1e-4f ? away / d : engine::Vec3(0, 1, 0);
      // A collider can reach into the sphere while its centre of mass lies outside. At distance 6
      // with radius 5 the share would be -0.2 and pull the body inwards, so it is held at 0.
      const float share = std::clamp(1 - d / radius, 0.0f, 1.0f);
      // The extra 0.5 lifts bodies off the ground. With force 1000 and share 0.5 the factor is 10,
      // so a body pushed along x gets an impulse of (10, 5, 0).
      body->AddForce((away + engine::Vec3(0, 0.5f, 0)) * force * share * 0.02f,
                     engine::ForceMode::Impulse);
    }
  if (engine::GameObject* effect = explosionEffect.get())
    (void)w.instantiate(*effect, centre, engine::Quat(1, 0, 0, 0));
  w.destroy(gameObject());
}

// ---- melee -----------------------------------------------------------------------------------

void MeleeWeapon::describe(engine::ClassBuilder<MeleeWeapon>& b) {
  b.field("strikeDelay", &MeleeWeapon::strikeDelay)
      .range(0, 10)
      .field("swingSound", &MeleeWeapon::swingSound)
      .message("melee", &MeleeWeapon::melee);
}

void MeleeWeapon::melee() {
  if (auto* a = getComponent<engine::Animation>()) a->Play();
  if (auto* s = getComponent<engine::AudioSource>(); s && swingSound && s->isActiveAndEnabled())
    s->PlayOneShot(swingSound);
  startRoutine(strike());
}

engine::Routine MeleeWeapon::strike() {
  co_await engine::waitSeconds(strikeDelay);
  // The firer is looked up after the delay, so whichever one is present at the moment of impact is
  // used. Without one the swing has no effect and is not counted.
  if (auto* firer = gameObject().getComponentInChildren<raycastfire>()) {
    firer->fireMelee();
    ++strikes_;
  }
}

// ---- ammunition ------------------------------------------------------------------------------

void AmmoPickup::describe(engine::ClassBuilder<AmmoPickup>& b) {
  b.field("weaponNumber", &AmmoPickup::weaponNumber)
      .range(-1, 63)
      .field("amount", &AmmoPickup::amount)
      .range(0, 100000);
}

void AmmoPickup::onTriggerEnter(engine::Collider& other) {
  // taken_ makes the pickup count once, even if further trigger events arrive before it is gone.
  if (taken_ || !other.gameObject().compareTag("Player")) return;
  weaponselector* inventory = weaponselector::Instance(world());
  // Leaves before taken_ is set, so without an inventory the pickup stays available.
  if (!inventory) return;
  taken_ = true;
  // A negative weaponNumber means the slot in hand at the moment of contact.
  inventory->PickAmmo(weaponNumber < 0 ? inventory->currentweapon : weaponNumber, amount);
  inventory->playSwithSound();
  world().destroy(gameObject());
}

// ---- ladders ---------------------------------------------------------------------------------

void LadderVolume::describe(engine::ClassBuilder<LadderVolume>& b) {
  b.field("climbDirection", &LadderVolume::climbDirection)
      .field("mountLift", &LadderVolume::mountLift)
      .range(0, 2);
}

void LadderVolume::attach(engine::Collider& other, bool entering) {
  auto* body = other.gameObject().getComponent<playercontroller>();
  if (!body) return;
  const engine::Vec3 at = transform().position();
  const engine::Vec3 p = body->transform().position();
  body->climbladder = true;
  // The ladder gives x and z and the climber keeps its own height, so attaching does not name a
  // different height to hold.
  body->ladderposition = {at.x, p.y, at.z};
  // The ladder's forward axis points from the wall towards the climber; the climber faces it.
  body->ladderforward = -transform().forward();
  const float length = glm::length(climbDirection);
  // Only the direction of climbDirection matters: (0, 3, 4) is scaled to (0, 0.6, 0.8) and then
  // turned from the ladder's space into the world's. A zero vector gives straight up.
  body->climbdirection = length > 1e-6f ? transform().transformDirection(climbDirection / length)
                                        : engine::Vec3(0, 1, 0);
  auto* mover = other.gameObject().getComponent<engine::CharacterController>();
  const bool pushing = engine::Input::of(world()).getAxisRaw("Vertical") > 0.1f;
  // Lifts a climber who pushes forward while standing on the ground. It is tied to the stay event
  // and stops applying once the mover is no longer grounded.
  if (!entering && mover && mover->isGrounded() && pushing && body->canclimb)
    mover->Move({0, mountLift, 0});
}

void LadderVolume::onTriggerEnter(engine::Collider& other) { attach(other, true); }
// Stay repeats the whole attachment, so when the player leaves one of two overlapping ladders, the
// other sets climbladder again.
void LadderVolume::onTriggerStay(engine::Collider& other) { attach(other, false); }

void LadderVolume::onTriggerExit(engine::Collider& other) {
  // Only the flag is cleared; the ladder's position and directions keep their last values and mean
  // something only while the flag is set.
  if (auto* body = other.gameObject().getComponent<playercontroller>()) body->climbladder = false;
}

// ---- the touch layout ------------------------------------------------------------------------

void TouchLayoutSwitcher::describe(engine::ClassBuilder<TouchLayoutSwitcher>& b) {
  b.field("layout", &TouchLayoutSwitcher::layout)
      .field("shownAtStart", &TouchLayoutSwitcher::shownAtStart);
}

void TouchLayoutSwitcher::show(bool shown) {
  if (engine::GameObject* l = layout.get(); l && l->activeSelf() != shown) l->setActive(shown);
}

void TouchLayoutSwitcher::onStart() {
  const int32_t stored = PlayerPrefsHandler(world()).store().getInt(kSettingKey, 0);
  // 1 and 2 fix the layout on or off; any other stored value, and a missing one through the
  // default 0, follows the last device used.
  mode_ = stored == 1 ? Mode::Always : stored == 2 ? Mode::Never : Mode::LastDevice;
  show(mode_ == Mode::Always || (mode_ == Mode::LastDevice && shownAtStart));
}

void TouchLayoutSwitcher::onUpdate() {
  if (mode_ != Mode::LastDevice) return;
  const engine::Input& input = engine::Input::of(world());
  // Touch is tested first and ends the frame's check, so a touch together with another device
  // keeps the layout shown.
  if (input.touchCount() > 0) {
    show(true);
    return;
  }
  // Pointer movement that stems from a touch does not count as a mouse, or else touching the
  // screen could hide the layout.
  bool other =
      !input.pointerFromTouch() && (input.mouseDelta() != engine::Vec2(0, 0) ||
                                    input.getMouseButtonDown(0) || input.getMouseButtonDown(1));
  for (int k = 1; !other && k < static_cast<int>(engine::Key::Count); ++k)
    other = input.getKeyDown(static_cast<engine::Key>(k));
  for (int b = 0; !other && b < static_cast<int>(engine::ControllerButton::Count); ++b)
    other = input.getControllerButton(static_cast<engine::ControllerButton>(b));
  // The threshold of 0.3 keeps a stick that rests slightly off centre from counting as use.
  for (int a = 0; !other && a < static_cast<int>(engine::ControllerAxis::Count); ++a)
    other = std::abs(input.getControllerAxis(static_cast<engine::ControllerAxis>(a))) > 0.3f;
  // Without any input neither branch acts, and the layout stays as the last device left it.
  if (other) show(false);
}

}  // namespace game
