/*
 * Runs the shared frame of a hand-held gun: it blends fields of view, moves and turns the model,
 * tracks clip and reserve, and turns input into shots, reloads, grenades and melee strikes.
 * onCreate() looks up the components and upgrade values, onStart() fixes the clip capacity, and
 * onstart() readies the gun then and on each doNormal(). In onUpdate(), pose() and emptyClip()
 * settle canfire_ before firing() reads it and calls the variant's fire(). Timed work runs in
 * routines that share state with the frame through canfire_, canaim_, retract_ and isreloading_,
 * so these flags must be restored when a routine ends or is cut short.
 */
#include "game/weapons/firearm.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/saturating.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/state/game_state.h"
#include "game/weapons/camera_rotate.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/raycast_fire.h"
#include "game/weapons/weapon_selector.h"

namespace game {

namespace {

// Steps at most maxStep along the straight line and returns `to` itself once it is within reach,
// so the model lands exactly on its pose instead of jittering around it. The tiny-length test
// keeps the division away from zero.
engine::Vec3 moveTowards(const engine::Vec3& from, const engine::Vec3& to, float maxStep) {
  const engine::Vec3 d = to - from;
  const float length = glm::length(d);
  if (length <= maxStep || length < 1e-7f) return to;
  return from + d / length * maxStep;
}

}  // namespace

// An interval of 600 ms at level 0 and 400 ms now gives 1.5: clips play 1.5 times as fast and
// waits shrink to two thirds. The negated comparisons also catch NaN, so a missing or unusable
// interval means no change (1). The lower bound keeps the factor usable as a divisor.
float Firearm::upgradeFactor(float levelZeroMs, float currentMs) {
  if (!(levelZeroMs > 0) || !(currentMs > 0)) return 1;
  return std::clamp(levelZeroMs / currentMs, kMinUpgradeFactor, kMaxUpgradeFactor);
}

// With a capacity of 20, a reserve of 200 gives {20, 180} and a reserve of 7 gives {7, 0}. A
// negative reserve gives {0, 0}.
Firearm::Refill Firearm::refill(int32_t clipSize, int32_t reserve) {
  const int32_t clip = std::max(0, std::min(clipSize, reserve));
  return {clip, std::max(0, engine::saturatingSub(reserve, clip))};
}

weaponselector* Firearm::inventory() const { return inventory_.get(); }
raycastfire* Firearm::firer() const { return weaponfirer.get(); }
playercontroller* Firearm::body() const { return playercontrol.get(); }

// A slot outside the registry or an empty entry leaves the designer's damage and both factors at
// 1. The upgrades are read only here, so a later change of them does not reach this instance.
void Firearm::onCreate() {
  if (engine::Transform* r = rayfirer.get())
    weaponfirer = r->gameObject().getComponent<raycastfire>();
  if (engine::Transform* p = player.get())
    playercontrol = p->gameObject().getComponent<playercontroller>();
  myanimation = getComponent<engine::Animation>();
  const int32_t slot = weaponselector::FromInstance(
      world(), 0, [](const weaponselector& w) { return w.currentweapon; });
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (slot >= 0 && slot < static_cast<int32_t>(registry->gunSpecifications.size()))
      if (GunSpecifications* g = registry->gunSpecifications[static_cast<size_t>(slot)]) {
        weaponSpecs.damage = std::clamp(g->CurrentPower(world()), 0.0f, 1e9f);
        // The speed and reload upgrades quicken the shot and reload clips (and their waits).
        rateFactor_ = upgradeFactor(g->initialSpeed, g->CurrentSpeed(world()));
        reloadFactor_ = upgradeFactor(g->initialReloadTime, g->CurrentReloadTime(world()));
      }
  if (engine::Transform* r = recoilCamera.get())
    cameracontroller = r->gameObject().getComponent<camerarotate>();
}

void Firearm::onEnable() {
  GameStateHandler::WithInstance(world(), [&](GameStateHandler& s) { s.setDeathType(deathType); });
}

void Firearm::onStart() {
  if (currentammo > maxClip()) {
    world().log().warning(fmt::format("{}: {} has a clip of {}; it holds at most {}",
                                      gameObject().path(), classInfo().name, currentammo,
                                      maxClip()));
    currentammo = maxClip();
  }
  // The rounds loaded at the start define the capacity and replace the designer's clipSize:
  // currentammo 12 with clipSize 20 makes a 12-round gun. The cut to maxClip() must therefore come
  // first.
  clipSize = currentammo;
  nextField_ = normalFOV;
  weaponnextfield_ = weaponnormalFOV;
  if (engine::Animation* a = myanimation.get()) a->Stop();
  onstart();
}

// The firer holds its own values, so a change to inaccuracy or damage here has no effect on its
// rays until this runs again.
void Firearm::handToFirer() {
  if (raycastfire* f = weaponfirer.get()) {
    f->inaccuracy = inaccuracy;
    f->damage = weaponSpecs.damage;
    f->range = range;
    f->force = force;
    f->projectilecount = projectilecount;
  }
}

// Readies the gun, both at the first start and each time it is taken out again. It has to undo
// whatever a put-away interrupted, because the routines that would have reset the flags are gone.
void Firearm::onstart() {
  for (auto* s : {&myAudioSource, &fireAudioSource})
    if (engine::AudioSource* source = s->get()) source->Stop();
  if (!weaponfirer)
    if (engine::Transform* r = rayfirer.get())
      weaponfirer = r->gameObject().getComponent<raycastfire>();
  handToFirer();
  // Done once, while no inventory is known: the weapon's ammo is offered first and the slot's
  // reserve read back after it. Later readyings skip this and keep the running reserve.
  if (!inventory_) {
    if (engine::Transform* p = player.get())
      inventory_ = p->gameObject().getComponent<weaponselector>();
    if (weaponselector* inv = inventory_.get()) {
      inv->InitCurrentWeaponAmmo(ammo);
      // The weapon's reserve follows its slot from here on (a designer-filled slot included).
      ammo = std::max(0, inv->reserve(inv->currentweapon));
    }
  }
  if (weaponselector* inv = inventory_.get()) inv->showAIM(false);
  // Stopping the clip and clearing shotRunning_ makes busy() false, without which a reload
  // restarted below would be refused.
  if (engine::Animation* a = myanimation.get()) a->Stop();
  // A grenade or melee action or a shot cut short by a put-away leaves the weapon free again.
  retract_ = false;
  shotRunning_ = false;
  // The flag must be cleared before the call, since reloadInOneClip() ignores requests while it is
  // set. The early return skips the ready clip and sound, so the reload has the animation to
  // itself.
  if (isreloading_) {
    isreloading_ = false;
    reload();
    return;
  }
  // A reload routine that ended early may have left this object hidden.
  if (engine::Transform* c = clipShell.get()) c->gameObject().setActive(true);
  playOnce(myAudioSource, readySound);
  play(readyAnim);
  canaim_ = true;
  if (readyGrantsFire()) canfire_ = true;
  onReady();
}

void Firearm::doNormal() { onstart(); }

void Firearm::doRetract() { play(hideAnim); }

// The argument is the new total of the reserve, not an amount to add.
void Firearm::pickAmmo(int32_t inventoryAmmo) { ammo = std::max(0, inventoryAmmo); }

void Firearm::Reload() {
  if (currentammo != clipSize && ammo > 0) reload();
}

bool Firearm::clipPlaying() const {
  engine::Animation* a = myanimation.get();
  return a && a->isPlaying();
}

// The speed stays on the animation state, so it is set on each play; otherwise a clip once played
// at 1.5 would keep that pace when next asked for at 1.
void Firearm::play(engine::AnimationClip* clip, float speedFactor) {
  engine::Animation* a = myanimation.get();
  if (!a || !clip) return;
  const std::string name(clip->clipName());
  if (engine::AnimationState* s = a->findState(name)) s->speed = speedFactor;
  a->Play(name);
}

float Firearm::lengthOf(const engine::AnimationClip* clip) { return clip ? clip->length : 0; }

// Pace is the designer speed times the upgrade: 1.1 * 1.5 = 1.65, so a 0.66 s clip takes 0.4 s.
// The floor guards the division, as a designer speed of 0 is allowed. Without a clip the time is
// 0.
float Firearm::playShot(engine::AnimationClip* clip, float designSpeed) {
  const float pace = std::max(designSpeed, 1e-3f) * rateFactor_;
  play(clip, pace);
  return lengthOf(clip) / pace;
}

void Firearm::playReload(engine::AnimationClip* clip, bool atReloadSpeed) {
  play(clip, (atReloadSpeed ? weaponSpecs.reloadSpeed : 1.0f) * reloadFactor_);
}

// The muzzle must be set before fire() is called. The shot is counted even when the gun has no
// firer.
void Firearm::shootFrom(const engine::Ref<engine::Transform>& from) {
  if (raycastfire* f = firer()) {
    f->currentmuzzle = from;
    f->fire();
  }
  ++shotsFired_;
}

void Firearm::beginReload() {
  setCanSwitch(false);
  setCanClimb(false);
  isreloading_ = true;
  canaim_ = false;
}

void Firearm::endReload() {
  isreloading_ = false;
  canaim_ = true;
  setCanSwitch(true);
  setCanClimb(true);
}

// The empty clip is tested before busy(), so an empty gun asks for a reload even while a clip
// plays; the variant's reload() decides whether to accept it.
bool Firearm::startShot() {
  if (currentammo <= 0) {
    reload();
    return false;
  }
  if (busy()) return false;
  kick();
  recoilView();
  return true;
}

void Firearm::fireRound(bool ejectCasing) {
  if (!startShot()) return;
  startRoutine(flashthemuzzle());
  shootFrom(muzzle);
  playFireSound();
  playShot(fireAnim, fireAnimSpeed);
  --currentammo;
  if (ejectCasing) startRoutine(ejectshell(shellejectdelay));
  // The shot clip has usually just begun, so a reload that checks busy() refuses this request.
  // emptyClip() repeats it each frame while there is a reserve, and it succeeds once the clip
  // ends.
  if (currentammo <= 0) reload();
}

// Safe to ask for on each frame, since a running clip or reload makes it do nothing. For a 2 s
// clip and a reload factor of 1.25, t is 1.6 s: the clip refills after 0.8 s, and clipShell,
// hidden when its routine starts, shows again after the same 0.8 s.
void Firearm::reloadInOneClip() {
  if (busy() || !canreload_ || isreloading_) return;
  const float t = reloadWait(lengthOf(reloadAnim));
  startRoutine(refillDuring(t));
  startRoutine(deactivateShell(t / 2));
  playOnce(myAudioSource, reloadSound);
  playReload(reloadAnim);
}

// The two waits add up to `seconds`, and firing stays blocked for both. The reserve is read only
// at the refill, so ammunition picked up during the first wait is counted.
engine::Routine Firearm::refillDuring(float seconds, float refillShare) {
  beginReload();
  co_await engine::waitSeconds(refillShare * seconds);
  refillClip();
  co_await engine::waitSeconds((1 - refillShare) * seconds);
  endReload();
}

void Firearm::playOnce(const engine::Ref<engine::AudioSource>& source, engine::AudioClip* clip,
                       float volume) {
  if (engine::AudioSource* s = source.get(); s && clip && s->isActiveAndEnabled())
    s->PlayOneShot(clip, volume);
}

void Firearm::playFireSound(float pitchSpread) { playFireSound(fireAudioSource, pitchSpread); }

// Pitch starts at 0.9 and rises by a random part of pitchSpread: a random value of 0.5 with a
// spread of 0.1 gives 0.95. The sound becomes the source's own clip, unlike in playOnce().
void Firearm::playFireSound(const engine::Ref<engine::AudioSource>& source, float pitchSpread) {
  engine::AudioSource* s = source.get();
  if (!s || !fireSound || !s->isActiveAndEnabled()) return;
  s->pitch = 0.9f + pitchSpread * world().random().value();
  s->setClip(fireSound);
  s->Play();
}

// Only displaces the model; pose() brings it back by speed * dt per frame. At speed 2 and 0.02 s
// frames, a kick of 0.05 is gone after two frames (0.04, then the remaining 0.01).
void Firearm::kick(float minZ, float maxZ) {
  engine::Vec3 p = transform().localPosition();
  p.z += world().random().range(minZ, maxZ);
  transform().setLocalPosition(p);
}

void Firearm::recoilView() {
  if (camerarotate* c = cameracontroller.get()) c->dorecoil(recoil);
}

void Firearm::setCanSwitch(bool on) {
  if (weaponselector* inv = inventory_.get()) inv->canswitch = on;
}

void Firearm::setCanClimb(bool on) {
  if (playercontroller* p = playercontrol.get()) p->canclimb = on;
}

void Firearm::reportReserve() {
  if (weaponselector* inv = inventory_.get()) inv->UpdateCurrentWeaponAmmo(ammo);
}

// The fields are updated before the report, so the inventory receives the reserve after the clip
// was taken from it.
void Firearm::refillClip() {
  const Refill r = refill(clipSize, ammo);
  currentammo = r.clip;
  ammo = r.reserve;
  reportReserve();
}

void Firearm::onUpdate() {
  engine::Input& input = engine::Input::of(world());
  const float dt = world().time().deltaTime();
  if (input.getButton("Reload") && currentammo < clipSize && ammo > 0) reload();
  fieldsOfView(dt);
  afterFieldsOfView(dt);
  weaponselector* inv = inventory_.get();
  // Copied before firing(), so the inventory sees a round fired in this frame on the next one.
  if (inv) inv->currentammo = currentammo;
  if (input.getButton("ThrowGrenade") && !clipPlaying() && actionPermission() && inv &&
      inv->mayThrowGrenade()) {
    inv->lastGrenade = world().time().time();
    startRoutine(setThrowGrenade());
  }
  if (input.getButton("Melee") && !clipPlaying() && actionPermission()) startRoutine(setMelee());
  pose(dt);
  afterRotation(dt);
  // Comes after pose(), which has just chosen the spread for aiming or resting.
  if (spreadEveryFrame()) handToFirer();
  // Must stay between pose(), which may grant canfire_ again, and firing(), which acts on it;
  // otherwise a gun with no rounds left would still ask for shots.
  emptyClip();
  firing();
}

// Closes a share of the remaining gap, so the zoom slows as it nears its target: with dt 0.02 the
// share is 0.04, and 65 heading for 45 first becomes 64.2. The targets are those pose() chose in
// the previous frame.
void Firearm::fieldsOfView(float dt) {
  if (engine::Camera* main = engine::Camera::main(world()))
    main->fieldOfView = engine::lerpClamped(main->fieldOfView, nextField_, 2 * dt);
  if (engine::Camera* w = weaponcamera.get())
    w->fieldOfView = engine::lerpClamped(w->fieldOfView, weaponnextfield_, 2 * dt);
}

// Putting away wins over running, and running over aiming. Each branch sets the position and the
// field-of-view targets together, so a new pose must set both or it inherits the last ones.
void Firearm::pose(float dt) {
  const float step = speed * dt;
  engine::Transform& model = transform();
  const playercontroller* p = playercontrol.get();
  const bool running = p && p->running;
  aiming_ = false;
  if (retract_) {
    // Cleared again on each frame of the action. canaim_ is not granted back by the other poses,
    // so the grenade and melee routines, or the next readying, must restore it.
    canaim_ = canfire_ = false;
    model.setLocalPosition(moveTowards(model.localPosition(), retractPos, retractStep(dt, step)));
    nextField_ = normalFOV;
    weaponnextfield_ = weaponnormalFOV;
    poseChosen(Pose::PutAway);
  } else if (running) {
    canfire_ = false;
    model.setLocalPosition(moveTowards(model.localPosition(), runposition, step));
    wantedrotation_ = {runXrotation, runYrotation, 0};
    nextField_ = normalFOV;
    weaponnextfield_ = weaponnormalFOV;
    poseChosen(Pose::Running);
  } else {
    // Running takes the permission away without any reset of its own; it returns here on the first
    // frame after the run.
    if (poseGrantsFire()) canfire_ = true;
    wantedrotation_ = readyRotation();
    aiming_ = aimRequested() && canaim_;
    poseChosen(aiming_ ? Pose::Aiming : Pose::Resting);
    if (aiming_) {
      // This sets only the weapon's own value. Unless spreadEveryFrame() is true, the firer keeps
      // the spread it was given at the last readying.
      inaccuracy = spreadAim;
      model.setLocalPosition(moveTowards(model.localPosition(), aimposition, step));
      nextField_ = aimFOV;
      weaponnextfield_ = weaponaimFOV;
      if (recoilFollowsAim()) recoil = kAimRecoil;
    } else {
      inaccuracy = spreadNormal;
      model.setLocalPosition(moveTowards(model.localPosition(), normalposition, step));
      nextField_ = normalFOV;
      weaponnextfield_ = weaponnormalFOV;
      if (recoilFollowsAim()) recoil = kHipRecoil;
    }
  }
  const engine::Quat wanted = engine::quatFromEuler(wantedrotation_);
  // Turns by a share of the remaining angle: speed 5 and dt 0.02 give a step of 0.1 and a share of
  // 0.3. The clamp matters because glm::slerp would overshoot the target with a factor above 1.
  model.setLocalRotation(
      glm::slerp(model.localRotation(), wanted, std::clamp(3 * step, 0.0f, 1.0f)));
}

bool Firearm::aimRequested() const {
  const engine::Input& input = engine::Input::of(world());
  return input.getButton("Aim") || input.getAxisRaw("Aim") > engine::Input::kPressThreshold;
}

bool Firearm::firePressed() const {
  const engine::Input& input = engine::Input::of(world());
  return input.getButton("Fire1") || input.getAxisRaw("Fire1") > engine::Input::kPressThreshold;
}

// With a reserve it requests a reload on each frame until the clip fills. With none it withdraws
// the permission pose() granted, and a held trigger repeats the empty sound only after the source
// falls silent.
void Firearm::emptyClip() {
  if (currentammo > 0) return;
  if (ammo > 0) {
    reload();
    return;
  }
  canfire_ = false;
  canreload_ = false;
  engine::AudioSource* s = myAudioSource.get();
  if (firePressed() && s && !s->isPlaying() && emptySound) {
    playOnce(myAudioSource, emptySound);
    return;
  }
  // Every firearm gets its reload permission back here, so ammunition picked up later loads.
  canreload_ = true;
}

// A held trigger calls fire() on each frame; startShot() turns the calls down while busy(), so the
// length of the shot clip sets the rate of fire.
void Firearm::firing() {
  weaponselector* inv = inventory_.get();
  if (!isreloading_ && canfire_) {
    // The exact float comparison holds because pose() assigns weaponaimFOV itself as the target
    // while aiming.
    if (inv) inv->showAIM(crosshairAlwaysShown() || weaponnextfield_ != weaponaimFOV);
    if (firePressed()) fire();
  } else if (inv) {
    inv->showAIM(false);
  }
}

// Fires without reading the trigger, for a caller that decides on the shot itself, but under the
// same reload and permission checks as firing().
void Firearm::AutoFire() {
  weaponselector* inv = inventory_.get();
  if (isreloading_ || !canfire_) {
    if (inv) inv->showAIM(false);
    return;
  }
  if (inv) inv->showAIM(crosshairAlwaysShown() || !aiming_);
  fire();
}

// The local copy makes sure that the object hidden is the one shown again, even if clipShell is
// reassigned during the wait. It is resolved anew afterwards because it may be gone by then.
engine::Routine Firearm::deactivateShell(float waitTime) {
  engine::Ref<engine::Transform> magazine = clipShell;
  if (engine::Transform* c = magazine.get()) c->gameObject().setActive(false);
  co_await engine::waitSeconds(waitTime);
  if (engine::Transform* c = magazine.get()) c->gameObject().setActive(true);
}

engine::Routine Firearm::ejectshell(float waitTime) { return ejectshellAt(waitTime, shellPos); }

engine::Routine Firearm::dropShells(float waitTime, int32_t count) {
  co_await engine::waitSeconds(waitTime);
  engine::GameObject* proto = shell.get();
  engine::Transform* at = shellPos.get();
  if (!proto || !at) co_return;
  for (int32_t i = 0; i < count; ++i)
    (void)world().instantiate(*proto, at->position(), at->rotation());
}

// `from` is taken by value because the routine outlives the call, and a reference could dangle
// after the first wait. Prototype and position are resolved after the delay, so the casing appears
// where the gun is by then.
engine::Routine Firearm::ejectshellAt(float waitTime, engine::Ref<engine::Transform> from) {
  co_await engine::waitSeconds(waitTime);
  engine::GameObject* proto = shell.get();
  engine::Transform* at = from.get();
  if (!proto || !at) co_return;
  engine::Ref<engine::GameObject> casing =
      world().instantiate(*proto, at->position(), at->rotation());
  co_await engine::nextFrame();
  // The casing may have been destroyed during the frame just waited, so it is looked up again
  // before use.
  engine::GameObject* c = casing.get();
  if (!c) co_return;
  if (auto* body = c->getComponent<engine::Rigidbody>()) {
    body->AddRelativeForce(kShellForce);
    body->AddRelativeTorque(kShellTorque);
  }
  const float turn = world().random().range(-90.0f, 90.0f);
  c->transform().setLocalRotation(transform().localRotation() *
                                  engine::quatAngleAxis(turn, {0, 1, 0}));
}

engine::Routine Firearm::flashthemuzzle() { return flashthemuzzle(muzzle, muzzlesmoke); }

// Smoke comes first, so a gun without a flash object still emits it. The random roll about z makes
// successive flashes look different.
engine::Routine Firearm::flashthemuzzle(engine::Ref<engine::Transform> flash,
                                        engine::Ref<engine::Transform> smokeAt) {
  if (engine::Transform* smoke = smokeAt.get())
    if (auto* particles = smoke->gameObject().getComponent<engine::ParticleSystem>())
      particles->Emit(1);
  engine::Transform* m = flash.get();
  if (!m) co_return;
  m->setLocalEulerAngles({0, 0, world().random().range(0.0f, 360.0f)});
  m->gameObject().setActive(true);
  co_await engine::waitSeconds(kMuzzleFlashSeconds);
  if (engine::Transform* still = flash.get()) still->gameObject().setActive(false);
}

// retract_ makes pose() lower the gun for the length of the thrower's clip. Without a thrower or
// clip the wait is 0 and the gun comes straight back. actionPermission() returns a reference, so a
// variant's own flag is written here instead of canfire_.
engine::Routine Firearm::setThrowGrenade() {
  actionPermission() = false;
  retract_ = true;
  float wait = 0;
  if (engine::Transform* t = grenadethrower.get()) {
    t->gameObject().setActive(true);
    t->gameObject().broadcastMessage("throwstuff", {}, engine::MessageOptions::RequireReceiver);
    if (auto* a = t->gameObject().getComponent<engine::Animation>()) wait = lengthOf(a->clip);
  }
  co_await engine::waitSeconds(wait);
  retract_ = false;
  canaim_ = actionPermission() = true;
  if (engine::Transform* t = grenadethrower.get()) t->gameObject().setActive(false);
}

engine::Routine Firearm::setMelee() {
  engine::Transform* t = meleeweapon.get();
  // Tested before any flag changes, so a repeated request cannot disturb the strike in progress.
  if (t && t->gameObject().activeSelf()) co_return;  // a strike is on: ignored
  retract_ = true;
  actionPermission() = false;
  float wait = 0;
  if (t) {
    t->gameObject().setActive(true);
    t->gameObject().broadcastMessage("melee", {}, engine::MessageOptions::RequireReceiver);
    if (auto* a = t->gameObject().getComponent<engine::Animation>()) wait = lengthOf(a->clip);
  }
  co_await engine::waitSeconds(wait);
  retract_ = false;
  canaim_ = actionPermission() = true;
  // Resolved again instead of reusing t, which may point to a destroyed object after the wait.
  if (engine::Transform* m = meleeweapon.get()) m->gameObject().setActive(false);
}

}  // namespace game
