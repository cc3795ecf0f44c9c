/*
 * Runs the two arrow-shooting weapons from the gun record to the flying arrow and back to the hit
 * counters. At creation the gun's power and times are turned into damage and clip speeds. Each
 * frame then poses the weapon, lets the bow react to a change of aim, and fires if the permissions
 * allow it. Timed routines for reload, grenade, knife and draw run across frames and talk to the
 * frame step only through shared flags such as `canfire_`, `canaim_`, `canfire2_`, `retract_` and
 * `isreloading_`. A routine that takes a permission must therefore leave it restorable when it
 * ends.
 */
#include "game/weapons/bows.h"

#include <algorithm>
#include <type_traits>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/weapons/arrow.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(bow)
LC_DEFINE_CLASS(crossbow)

namespace {

// Lands exactly on `to` once it is within one step, so a pose never overshoots and jitters. The
// tiny-length test keeps the division below away from zero. From 0 to 1 on one axis with a step of
// 0.25 gives 0.25.
engine::Vec3 moveTowards(const engine::Vec3& from, const engine::Vec3& to, float maxStep) {
  const engine::Vec3 d = to - from;
  const float length = glm::length(d);
  if (length <= maxStep || length < 1e-7f) return to;
  return from + d / length * maxStep;
}

/// The fields both launchers declare: the firearm's without rays, casings and muzzle, and
/// their own.
template <class T>
void describeLauncher(engine::ClassBuilder<T>& b) {
  // Settles at compile time which fields are declared.
  constexpr bool drawn = std::is_same_v<T, bow>;
  using L = ArrowLauncher;
  describeFirearm(b, Lacks::RayFire | Lacks::Casings | Lacks::Muzzle | Lacks::ClipShell |
                         Lacks::EjectShellAnim | (drawn ? Lacks::SmoothDamping : Lacks::None));
  b.field("arrow", &L::arrow)
      .field("projectile", &L::projectile)
      .field("projectilePos", &L::projectilePos);
  // Has to be a compile-time branch: the clip members belong to `bow`, so a crossbow builder could
  // not accept them.
  if constexpr (drawn)
    b.field("aimSound", &bow::aimSound)
        .field("aimAnim", &bow::aimAnim)
        .field("unaimAnim", &bow::unaimAnim);
}

}  // namespace

void bow::describe(engine::ClassBuilder<bow>& b) { describeLauncher(b); }
void crossbow::describe(engine::ClassBuilder<crossbow>& b) { describeLauncher(b); }

ArrowLauncher::ArrowLauncher() {
  speed = 1;
  ammoToReload = 1;
}

bow::bow() = default;

// Finds the gun record by position: the index of this weapon's transform in the inventory list is
// also the index into the registry. Returns null without a registry, a player, an inventory or a
// record at that index, and callers must expect that.
GunSpecifications* ArrowLauncher::ownGun() const {
  auto* registry = GameObjectsContainer::Instance(world());
  weaponselector* inv = nullptr;
  if (engine::Transform* p = player.get()) inv = p->gameObject().getComponent<weaponselector>();
  if (!registry || !inv) return nullptr;
  // The slot this weapon fills (the slot in hand when it is not in the list).
  int32_t slot = inv->currentweapon;
  for (size_t i = 0; i < inv->Weapons.size(); ++i)
    if (inv->Weapons[i].get() == &transform()) slot = static_cast<int32_t>(i);
  if (slot < 0 || slot >= static_cast<int32_t>(registry->gunSpecifications.size())) return nullptr;
  return registry->gunSpecifications[static_cast<size_t>(slot)];
}

// Without a gun record the designer's damage and clip speeds stay, and both second counts remain
// 0, which makes `reloadSeconds()` fall back to the clip length.
void ArrowLauncher::onCreate() {
  Firearm::onCreate();
  animation_ = getComponent<engine::Animation>();
  GunSpecifications* gun = ownGun();
  if (!gun) return;
  engine::World& w = world();
  // Upgraded power reaches the arrows: players who pay for power expect it to count.
  weaponSpecs.damage = std::clamp(gun->CurrentPower(w), 0.0f, 1e9f);
  // The gun's figures are milliseconds; the clips play at the speed that fits them.
  shotSeconds_ = std::clamp(gun->CurrentSpeed(w) / 1000.0f, 0.05f, 60.0f);
  // The lower bound of 0.05 also keeps the divisions below from hitting zero. A reload time of
  // 1500 becomes 1.5 seconds, so a 3 second clip plays at speed 2 to fit.
  reloadSeconds_ = std::clamp(gun->CurrentReloadTime(w) / 1000.0f, 0.05f, 60.0f);
  if (lengthOf(fireAnim) > 0) fireAnimSpeed = lengthOf(fireAnim) / shotSeconds_;
  if (lengthOf(reloadAnim) > 0) weaponSpecs.reloadSpeed = lengthOf(reloadAnim) / reloadSeconds_;
}

float ArrowLauncher::reloadSeconds() const {
  return reloadSeconds_ > 0 ? reloadSeconds_ : lengthOf(reloadAnim);
}

void ArrowLauncher::onReady() {
  showNockedArrow(true);
  // Lowered at readying: the bow is drawn by holding "Aim" from here on, and nothing lowers it
  // over its ready clip.
  if (mustDraw()) canfire_ = false;
  isaiming_ = lastaiming_ = false;
  canfire2_ = true;
}

void ArrowLauncher::showNockedArrow(bool shown) {
  if (engine::Transform* a = arrow.get()) a->gameObject().setActive(shown);
}

// Order matters: `pose` decides `isaiming_`, `drawStep` compares it with last frame's value, and
// only the last line stores it for the next frame. Storing it earlier would hide every change and
// the bow would never draw.
void ArrowLauncher::onUpdate() {
  const float dt = world().time().deltaTime();
  fieldsOfView(dt);
  if (weaponselector* inv = inventory()) inv->currentammo = currentammo;
  grenadeAndMelee();
  pose(dt);
  drawStep();
  emptyClip();
  weaponselector* inv = inventory();
  if (!isreloading_ && canfire_) {
    // The bow never shows the crosshair; the crossbow shows it unless aiming.
    if (inv) inv->showAIM(!mustDraw() && weaponnextfield_ != weaponaimFOV);
    if (firePressed()) fire();
  } else if (inv) {
    inv->showAIM(false);
  }
  lastaiming_ = isaiming_;
}

void ArrowLauncher::grenadeAndMelee() {
  engine::Input& input = engine::Input::of(world());
  const bool allowed = canfire2_;
  weaponselector* inv = inventory();
  if (input.getButton("ThrowGrenade") && !clipPlaying() && allowed && inv &&
      inv->mayThrowGrenade()) {
    inv->lastGrenade = world().time().time();
    startRoutine(setThrowGrenade());
  }
  // Reads `canfire2_` afresh instead of the copy taken above, so a throw that has already cleared
  // it also holds back the knife in this frame.
  if (input.getButton("Melee") && !clipPlaying() && canfire2_) startRoutine(setMelee());
}

// Picks one of three poses by priority: put away, running, ready. The aim flags are cleared first
// and only the ready pose can set them, so putting the weapon away or running always counts as
// letting go of aim.
void ArrowLauncher::pose(float dt) {
  engine::Input& input = engine::Input::of(world());
  const float step = speed * dt;
  engine::Transform& model = transform();
  const playercontroller* p = body();
  const bool running = p && p->running;
  isaiming_ = false;
  aiming_ = false;
  if (retract_) {
    // Put away lowers the bow too, so it is drawn again afterwards.
    canaim_ = canfire_ = false;
    model.setLocalPosition(moveTowards(model.localPosition(), retractPos, kPutAwaySpeed * dt));
    nextField_ = normalFOV;
    weaponnextfield_ = weaponnormalFOV;
  } else if (running) {
    // The bow keeps its permission here. Running ends the aim, and the lowering started by
    // `drawStep` takes the permission away when its clip is over.
    if (!mustDraw()) canfire_ = false;
    model.setLocalPosition(moveTowards(model.localPosition(), runposition, step));
    wantedrotation_ = {runXrotation, runYrotation, 0};
    nextField_ = normalFOV;
    weaponnextfield_ = weaponnormalFOV;
  } else {
    // The crossbow gets its permission back simply by returning to this pose. The bow gets it only
    // from a finished draw in `doaim`.
    if (!mustDraw()) canfire_ = true;
    wantedrotation_ = {0, 0, 0};
    isaiming_ =
        (input.getButton("Aim") || input.getAxisRaw("Aim") > engine::Input::kPressThreshold) &&
        canaim_;
    aiming_ = isaiming_;
    model.setLocalPosition(
        moveTowards(model.localPosition(), isaiming_ ? aimposition : normalposition, step));
    nextField_ = isaiming_ ? aimFOV : normalFOV;
    weaponnextfield_ = isaiming_ ? weaponaimFOV : weaponnormalFOV;
  }
  // The turn closes a share of the remaining angle, not a fixed number of degrees: speed 1 and a
  // frame of 0.02 s close 6 % of it. The clamp stops a long frame from turning past the target.
  const engine::Quat wanted = engine::quatFromEuler(wantedrotation_);
  model.setLocalRotation(
      glm::slerp(model.localRotation(), wanted, std::clamp(3 * step, 0.0f, 1.0f)));
}

// Applies the same readiness test as the frame step but does not look at the fire button, so the
// caller decides when to shoot.
void bow::AutoFire() {
  if (!isreloading_ && canfire_) {
    fire();
    return;
  }
  if (weaponselector* inv = inventory()) inv->showAIM(false);
}

// An empty weapon turns the shot into a reload request, and a running clip refuses the shot, which
// is what spaces shots by the gun's interval.
void ArrowLauncher::fire() {
  if (currentammo <= 0) {
    reload();
    return;
  }
  if (clipPlaying()) return;
  launch();
  kick();
  recoilView();
  showNockedArrow(false);
  playFireSound();
  play(fireAnim, fireAnimSpeed);
  --currentammo;
  ++shotsFired_;
  // The reload waits for the shot clip; the empty-clip step of later frames starts it.
  if (currentammo <= 0) reload();
}

void ArrowLauncher::launch() {
  engine::GameObject* proto = projectile.get();
  engine::Transform* at = projectilePos.get();
  if (!proto || !at) return;
  engine::GameObject* shot = world().instantiate(*proto, at->position(), at->rotation());
  if (!shot) return;
  if (auto* a = shot->getComponent<game::arrow>()) {
    // A damage of zero or less leaves the template's own damage in place.
    if (weaponSpecs.damage > 0) a->damage = weaponSpecs.damage;
    // Gives the arrow its way back to this weapon, whose `countHit` keeps the tallies.
    a->launchedBy(*this);
  }
}

void ArrowLauncher::reload() {
  if (clipPlaying() || !canreload_ || isreloading_) return;
  startRoutine(setreload(reloadSeconds()));
  playOnce(myAudioSource, reloadSound);
  play(reloadAnim, weaponSpecs.reloadSpeed);
}

// With `t` of 2 seconds the ammunition and the visible arrow return together at 1.2 s, and the
// weapon stays blocked for the other 0.8 s. The crossbow's `canfire_` is left alone because `pose`
// would set it again; `isreloading_` is what blocks it.
engine::Routine ArrowLauncher::setreload(float t) {
  if (mustDraw()) canfire_ = false;
  setCanClimb(false);
  setCanSwitch(false);
  isreloading_ = true;
  // Ends the aim, so a held "Aim" reads as newly pressed once this is given back, and the bow
  // draws again.
  canaim_ = false;
  co_await engine::waitSeconds(kNockShare * t);
  refillClip();
  showNockedArrow(true);
  co_await engine::waitSeconds((1 - kNockShare) * t);
  isreloading_ = false;
  canaim_ = true;
  setCanSwitch(true);
  setCanClimb(true);
}

// Grenade and knife: both launchers clear and restore a permission of their own for them, so
// that a weapon out of all arrows (which may not fire) still throws and strikes.
engine::Routine ArrowLauncher::setThrowGrenade() {
  canfire2_ = false;
  // From the next pose on, this moves the weapon out of view and keeps `canaim_` and `canfire_`
  // cleared.
  retract_ = true;
  float wait = 0;
  if (engine::Transform* t = grenadethrower.get()) {
    t->gameObject().setActive(true);
    t->gameObject().broadcastMessage("throwstuff", {}, engine::MessageOptions::RequireReceiver);
    if (auto* a = t->gameObject().getComponent<engine::Animation>()) wait = lengthOf(a->clip);
  }
  co_await engine::waitSeconds(wait);
  retract_ = false;
  // `pose` cleared this while the weapon was put away and never sets it itself, so without this
  // line aiming would stay dead.
  canaim_ = true;
  canfire2_ = true;
  // The reference is resolved again because the object may have gone during the wait.
  if (engine::Transform* t = grenadethrower.get()) t->gameObject().setActive(false);
}

engine::Routine ArrowLauncher::setMelee() {
  engine::Transform* t = meleeweapon.get();
  // Leaves before any flag is touched, so an ignored call cannot give back permissions the running
  // strike still holds.
  if (t && t->gameObject().activeSelf()) co_return;  // a strike is on: ignored
  retract_ = true;
  canfire2_ = false;
  float wait = 0;
  if (t) {
    t->gameObject().setActive(true);
    t->gameObject().broadcastMessage("melee", {}, engine::MessageOptions::RequireReceiver);
    if (auto* a = t->gameObject().getComponent<engine::Animation>()) wait = lengthOf(a->clip);
  }
  co_await engine::waitSeconds(wait);
  retract_ = false;
  canaim_ = true;
  canfire2_ = true;
  if (engine::Transform* m = meleeweapon.get()) m->gameObject().setActive(false);
}

// ---- content check -------------------------------------------------------------------------

void checkArrowLaunchers(engine::ContentLibrary& library, const std::string& file,
                         const std::vector<engine::GameObject*>& roots) {
  for (engine::GameObject* root : roots)
    for (ArrowLauncher* l : root->getComponentsInChildren<ArrowLauncher>(true)) {
      const std::string cls(l->classInfo().name);
      const std::string at = l->gameObject().path();
      // The component checks need a template to look at, so a missing one gives a single report
      // instead. The launch point is checked on its own either way.
      if (engine::GameObject* p = l->projectile.get()) {
        if (!p->getComponent<game::arrow>())
          library.report({file, at, cls + ".projectile",
                          "'" + p->name() + "' has no arrow component: what it shoots never hits"});
        if (!p->getComponent<engine::Rigidbody>())
          library.report({file, at, cls + ".projectile",
                          "'" + p->name() + "' has no Rigidbody: what it shoots never flies"});
      } else {
        library.report({file, at, cls + ".projectile", "is not set: the weapon shoots nothing"});
      }
      if (!l->projectilePos)
        library.report({file, at, cls + ".projectilePos", "is not set: the weapon shoots nothing"});
    }
}

// ---- the bow's draw ----------------------------------------------------------------------

void bow::drawStep() {
  // Acts on the change of aim, not on its state, so a held button starts one draw. The earlier
  // routine is stopped first; otherwise a quick tap would let the old draw finish later and permit
  // shooting with the bow lowered.
  if (isaiming_ != lastaiming_ && canaim_) {
    stopRoutine(aimRoutine_);
    aimRoutine_ = startRoutine(doaim(isaiming_));
  }
}

engine::Routine bow::doaim(bool drawing) {
  engine::Animation* a = animation_.get();
  if (isreloading_ || (a && fireAnim && a->IsPlaying(std::string(fireAnim->clipName())))) co_return;
  engine::AnimationClip* c = drawing ? aimAnim : unaimAnim;
  play(c);
  playOnce(myAudioSource, aimSound);
  co_await engine::waitSeconds(lengthOf(c));
  // Set only after the clip's length has passed: a draw clip of 0.8 s means no shot for 0.8 s.
  canfire_ = drawing;
}

}  // namespace game
