/*
 * Fires the player's gun automatically and carries each shot through to damage, effects and
 * reload. On physics steps Gun checks its interval, casts a ray from the camera and shoots when
 * the object hit has a targeted tag; Shoot resolves the damage, draws the tracer, counts the round
 * and may start a reload, which blocks firing until ReloadComplete. Hit boxes pass damage to the
 * zombie controller above them, and AutoFireTrigger raises a rate-limited event while a hit box is
 * inside its volume. Small helper components keep a tracer's line attached to its object and
 * remove objects after a delay.
 */
#include "game/enemies/crosshair_gun.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"  // the view shake
#include "game/enemies/gun_anim.h"
#include "game/enemies/hit.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/level_interfaces.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(Gun)
LC_DEFINE_CLASS(HitBox)
LC_DEFINE_CLASS(AutoFireTrigger)
LC_DEFINE_CLASS(BulletMover)
LC_DEFINE_CLASS(waitAndDestroy)
LC_DEFINE_CLASS(GunController)
LC_DEFINE_CLASS(GunEffectsManager)

void Gun::describe(engine::ClassBuilder<Gun>& b) {
  b.field("gunSpecifications", &Gun::gunSpecifications)
      .field("TargetedTags", &Gun::TargetedTags)
      .maxCount(16)
      .field("layerMask", &Gun::layerMask)
      .field("range", &Gun::range)
      .positive()
      .atMost(1e5)
      .field("mainCamera", &Gun::mainCamera)
      .field("bulletSpawnPoint", &Gun::bulletSpawnPoint)
      .field("muzzle", &Gun::muzzle)
      .field("bullet", &Gun::bullet)
      .field("ImpactDecal", &Gun::ImpactDecal)
      .field("shootSound", &Gun::shootSound)
      .field("reloadSound", &Gun::reloadSound)
      .method("Reload", &Gun::Reload)
      .message("EnableMuzzleFunc", &Gun::EnableMuzzleFunc)
      .message("DisableMuzzleFunc", &Gun::DisableMuzzleFunc)
      .message("PlayShootSound", &Gun::PlayShootSound);
}

engine::Animator* Gun::animator() const { return animator_.get(); }

void Gun::onCreate() {
  ammoClip_ = kStartingRounds;
  if (gunSpecifications) {
    // Stored values override the formulas and may be anything: a shot interval below one physics
    // step cannot fire faster, NaN damage would make enemies unkillable.
    const auto within = [](float v, float lo, float hi, float ifNaN) {
      // std::clamp passes NaN through, so NaN is replaced before the clamp.
      return std::isnan(v) ? ifNaN : std::clamp(v, lo, hi);
    };
    // A NaN power becomes 0, a NaN interval the longest allowed, and a NaN reload time 0.
    currentpower_ = within(gunSpecifications->CurrentPower(world()), 0, 1e9f, 0);
    currentspeed_ = within(gunSpecifications->CurrentSpeed(world()), kMinShotIntervalMs,
                           kMaxIntervalMs, kMaxIntervalMs);
    currentreloadTime_ =
        within(gunSpecifications->CurrentReloadTime(world()), 0, kMaxIntervalMs, 0);
  }
  animator_ = getComponent<engine::Animator>();
}

void Gun::onStart() {
  if (!mainCamera)
    if (engine::GameObject* tagged = world().findWithTag(PlayerPrefsHandler::MainCameraTag))
      mainCamera = tagged->getComponent<engine::Camera>();
  // Animations keep pace with the gun: the shot animation plays once per interval.
  const float rate = currentspeed_ > 0 ? 1000.0f / currentspeed_ : 1.0f;
  // An interval of 200 ms gives 1000 / 200 = 5 shots per second and a speed of 5; the player
  // camera's animator then runs at 20.
  if (engine::Animator* a = animator_.get()) a->speed = rate;
  if (engine::Camera* cam = GameObjectsContainer::PlayerCamera(world()))
    if (auto* camAnimator = cam->getComponent<engine::Animator>()) camAnimator->speed = rate * 4;
  auto& source = gameObject().addComponent<engine::AudioSource>();
  source.playOnAwake = false;
  audioSource = &source;
  withInterface<HudDisplay>(world(), [](HudDisplay& hud) { hud.setReloadIndicatorFill(0); });
}

void Gun::onFixedUpdate() {
  engine::World& w = world();
  const float now = w.time().time();
  const auto* state = GameStateHandler::Instance(w);
  const bool over = state && state->isLevelOver();
  // The interval is in milliseconds: at 250, an attempt at 10.0 s allows the next one only after
  // 10.25 s. Without a game state the level counts as still running.
  if (now > lastShootTime_ + currentspeed_ * 0.001f && !isReloading_ && !over) {
    // Stamped before the camera and ray checks, so a miss uses up the interval as well and the ray
    // is cast at most once per interval.
    lastShootTime_ = now;
    engine::Camera* cam = mainCamera.get();
    if (!cam) return;
    const engine::Transform& view = cam->transform();
    if (!engine::PhysicsWorld::of(w).raycast(view.position(), view.forward(), range, layerMask,
                                             hit))
      return;
    // A tag listed twice fires twice.
    engine::Ref<engine::GameObject> target = hit.gameObject();
    // The target is looked up again for each tag because an earlier Shoot may have destroyed it.
    for (const std::string& tag : TargetedTags)
      if (engine::GameObject* t = target.get(); t && t->compareTag(tag)) Shoot(hit.point, *t);
    return;
  }
  // The reload indicator creeps towards full while a reload runs.
  if (state && state->isReloading())
    withInterface<HudDisplay>(w, [&](HudDisplay& hud) {
      // With a reload time of 2000 and a step of 0.02 s, each pass closes 2 * 0.02 = 0.04 of the
      // remaining gap: 0, 0.04, 0.0784 and so on. ReloadComplete, not this line, ends the display.
      hud.setReloadIndicatorFill(engine::lerpClamped(
          hud.reloadIndicatorFill(), 1.0f, currentreloadTime_ * 0.001f * w.time().deltaTime()));
    });
}

void Gun::Shoot(const engine::Vec3& targetPointPosition, engine::GameObject& carObject) {
  engine::World& w = world();
  if (engine::Animator* a = animator_.get()) a->SetTrigger(gun_anim::kShoot);
  if (engine::Camera* cam = GameObjectsContainer::PlayerCamera(w)) {
    // The kick is a tenth of the muzzle's forward direction, or zero without a muzzle.
    const engine::Vec3 kick = muzzle ? muzzle->transform().forward() / 10.0f : engine::Vec3(0);
    engine::Tween::of(w).shakePosition(cam->transform(), w.time().timeScale() * 0.1f, kick);
  }
  withInterface<LevelFlow>(w, [](LevelFlow& flow) { flow.PlayShellAnimation(); });
  const HitResult result = resolveHit(carObject, currentpower_, targetPointPosition);
  if (result.damaged) {
    // A kill outranks a head hit, so a fatal head shot shows the kill marker; a hit that did no
    // damage shows none.
    const HitMarkerKind kind = result.killed ? HitMarkerKind::Kill
                               : result.head ? HitMarkerKind::Head
                                             : HitMarkerKind::Hit;
    withInterface<HitMarkers>(w, [&](HitMarkers& markers) { markers.showHitMarker(kind); });
  }
  spawnTracer(hit.point);
  // A round is spent only when a tagged target was hit; rays that miss cost no ammunition.
  --ammoClip_;
  if (shotStartsReload(ammoClip_)) startReload(true);
  EventCaller::Raise(w, &EventCaller::PlayerShootEventTrigger);
}

void Gun::spawnTracer(const engine::Vec3& to) {
  engine::GameObject* tracerTemplate = bullet.get();
  if (!tracerTemplate) return;
  engine::GameObject* tracer =
      world().instantiate(*tracerTemplate, transform().position(), transform().rotation());
  if (!tracer) return;
  if (auto* line = tracer->getComponent<engine::LineRenderer>()) {
    // The two ends are set at indices 0 and 1, so at least two points must exist; a line with more
    // keeps them.
    if (line->positionCount() < 2) line->setPositionCount(2);
    (void)line->setPosition(0, muzzle ? muzzle->transform().position() : transform().position());
    (void)line->setPosition(1, to);
  }
}

// Marks the reload in three places: the gun's own flag, the HUD and the game state. ReloadComplete
// has to undo all three, or firing stays blocked or the indicator stays up.
void Gun::startReload(bool withSound) {
  isReloading_ = true;
  withInterface<HudDisplay>(world(), [](HudDisplay& hud) { hud.showReloadIndicator(true); });
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.setReloading(true); });
  if (withSound)
    withInterface<LevelSounds>(world(),
                               [&](LevelSounds& sound) { sound.PlayerSound(reloadSound); });
  startRoutine(ReloadComplete());
}

engine::Routine Gun::ReloadComplete() {
  // The reload time is in milliseconds and the wait takes seconds, so 1500 waits 1.5 s.
  co_await engine::waitSeconds(currentreloadTime_ * 0.001f);
  withInterface<HudDisplay>(world(), [](HudDisplay& hud) {
    hud.setReloadIndicatorFill(0);
    hud.showReloadIndicator(false);
  });
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.setReloading(false); });
  isReloading_ = false;
}

void Gun::Reload() {
  // The clip is updated before the wait, and ReloadComplete does not touch it.
  ammoClip_ = roundsAfterReload(ammoClip_);
  startReload(false);
}

void Gun::EnableMuzzleFunc() {
  if (engine::GameObject* m = muzzle.get()) m->setActive(true);
}

void Gun::DisableMuzzleFunc() {
  if (engine::GameObject* m = muzzle.get()) m->setActive(false);
}

void Gun::PlayShootSound() {
  if (engine::AudioSource* s = audioSource.get()) {
    s->setClip(shootSound);
    s->Play();
  }
}

engine::Routine Gun::DisableMuzzle() {
  co_await engine::waitSeconds(currentspeed_ * 0.001f * 0.25f);
  DisableMuzzleFunc();
}

// ---- hit boxes and the auto-fire volume ------------------------------------------------------

void HitBox::describe(engine::ClassBuilder<HitBox>& b) { b.field("isHead", &HitBox::isHead); }

ZombieAiController* HitBox::controller() const { return zombieAiController.get(); }

void HitBox::onCreate() {
  // Looked up once at creation; a box that finds no controller ignores damage.
  zombieAiController = gameObject().getComponentInParent<ZombieAiController>();
}

void HitBox::ApplyDamage(float currentpower, const engine::Vec3& targetPointPosition) {
  if (ZombieAiController* z = zombieAiController.get())
    z->ApplyDamage(currentpower, targetPointPosition);
}

void HitBox::ApplyDamage(float currentpower) {
  if (ZombieAiController* z = zombieAiController.get()) z->ApplyDamage(currentpower);
}

void AutoFireTrigger::describe(engine::ClassBuilder<AutoFireTrigger>& b) {
  b.field("waitTime", &AutoFireTrigger::waitTime).positive().atMost(3600);
}

void AutoFireTrigger::onTriggerStay(engine::Collider& other) {
  world().log().debug(other.gameObject().tag());
  // With waitTime 0.5 and the last event at 3.0 s, nothing is raised again until after 3.5 s,
  // however many hit boxes stay inside.
  const float now = world().time().time();
  // One limit for every hit box inside: at most one event per waitTime.
  if (other.gameObject().getComponent<HitBox>() && now > waitTime + lastTriggerTime) {
    EventCaller::Raise(world(), &EventCaller::AutoShoot);
    lastTriggerTime = now;
  }
}

// ---- the tracer ---------------------------------------------------------------------------

void BulletMover::describe(engine::ClassBuilder<BulletMover>& b) {
  b.field("targetPosition", &BulletMover::targetPosition)
      .field("startMoving", &BulletMover::startMoving)
      .field("carObject", &BulletMover::carObject)
      .field("rotationUpdated", &BulletMover::rotationUpdated);
}

void BulletMover::onCreate() { linerender = getComponent<engine::LineRenderer>(); }

// Moves the line's start with the object each frame, while the end at point 1 stays where it was
// set.
void BulletMover::onUpdate() {
  if (engine::LineRenderer* line = linerender.get())
    (void)line->setPosition(0, transform().position());
}

void waitAndDestroy::describe(engine::ClassBuilder<waitAndDestroy>& b) {
  b.field("waitTime", &waitAndDestroy::waitTime)
      .range(0, 3600)
      .field("carObject", &waitAndDestroy::carObject);
}

// The delay counts from this component's start, so a waitTime of 0 requests removal with no added
// delay.
void waitAndDestroy::onStart() { world().destroy(gameObject(), waitTime); }

}  // namespace game
