// The vehicle's automatic crosshair gun and hit resolution. Gun fires by itself at whatever the
// view points at; HitBox forwards body-part hits to its enemy; AutoFireTrigger raises the
// auto-shoot event while a hit box stays in its volume; BulletMover and waitAndDestroy serve the
// tracer line.
#pragma once

#include <string>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/physics/physics.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class Camera;
class LineRenderer;
}  // namespace engine

namespace game {

class GunSpecifications;
class ZombieAiController;

class Gun final : public engine::Component {
  LC_COMPONENT(Gun)

 public:
  static constexpr int32_t kStartingRounds = 930;
  static constexpr int32_t kRoundsPerReload = 30;
  /// Shortest interval between shots, milliseconds: one physics step (it fires in the step).
  static constexpr float kMinShotIntervalMs = 20;
  static void describe(engine::ClassBuilder<Gun>& b);
  void onCreate() override;
  void onStart() override;
  void onFixedUpdate() override;

  /// One shot at `carObject`, the object the view's ray hit at `targetPointPosition`.
  void Shoot(const engine::Vec3& targetPointPosition, engine::GameObject& carObject);
  /// A reload on request: the round counter drops to its last multiple of 30.
  void Reload();
  void EnableMuzzleFunc();
  void DisableMuzzleFunc();
  void PlayShootSound();
  engine::Routine DisableMuzzle();
  engine::Routine ReloadComplete();

  /// The reload rules: a shot that leaves a multiple of 30 rounds (0 and below included)
  /// starts a reload; a requested reload truncates the count to a multiple of 30 towards zero.
  static bool shotStartsReload(int32_t roundsAfterShot) {
    return roundsAfterShot % kRoundsPerReload == 0;
  }
  static int32_t roundsAfterReload(int32_t rounds) {
    return (rounds / kRoundsPerReload) * kRoundsPerReload;
  }

  // ---- read access to the gun's state ----
  float currentpower() const { return currentpower_; }
  float currentspeed() const { return currentspeed_; }            // ms between shots
  float currentreloadTime() const { return currentreloadTime_; }  // ms
  int32_t ammoClip() const { return ammoClip_; }
  bool isReloading() const { return isReloading_; }
  float lastShootTime() const { return lastShootTime_; }
  engine::Animator* animator() const;

  // ---- designer data ----
  GunSpecifications* gunSpecifications = nullptr;
  std::vector<std::string> TargetedTags;
  engine::LayerMask layerMask;
  float range = 100;
  engine::Ref<engine::Camera> mainCamera;  // else the camera tagged "MainCamera"
  engine::Ref<engine::Transform> bulletSpawnPoint;
  engine::Ref<engine::GameObject> muzzle;
  engine::Ref<engine::GameObject> bullet;
  engine::Ref<engine::GameObject> ImpactDecal;
  engine::AudioClip* shootSound = nullptr;
  engine::AudioClip* reloadSound = nullptr;

 private:
  void startReload(bool withSound);
  void spawnTracer(const engine::Vec3& to);

  float currentpower_ = 0;
  float currentspeed_ = 0;
  float currentreloadTime_ = 0;
  int32_t ammoClip_ = kStartingRounds;
  engine::Ref<engine::Animator> animator_;
  engine::Ref<engine::AudioSource> audioSource;
  float lastShootTime_ = 0;
  bool isReloading_ = false;
  engine::RaycastHit hit;
};

class HitBox final : public engine::Component {
  LC_COMPONENT(HitBox)

 public:
  static void describe(engine::ClassBuilder<HitBox>& b);
  void onCreate() override;
  void ApplyDamage(float currentpower, const engine::Vec3& targetPointPosition);
  void ApplyDamage(float currentpower);
  /// The enemy above the body part (none when no ancestor carries a zombie controller).
  ZombieAiController* controller() const;

  /// Designer data: the body part is a head (the crosshair shows a head hit; damage is the same).
  bool isHead = false;

 private:
  engine::Ref<ZombieAiController> zombieAiController;  // the enemy above the body part
};

class AutoFireTrigger final : public engine::Component {
  LC_COMPONENT(AutoFireTrigger)

 public:
  static void describe(engine::ClassBuilder<AutoFireTrigger>& b);
  void onTriggerStay(engine::Collider& other) override;
  float waitTime = 0.02f;

 private:
  float lastTriggerTime = 0;
};

class BulletMover final : public engine::Component {
  LC_COMPONENT(BulletMover)

 public:
  static void describe(engine::ClassBuilder<BulletMover>& b);
  void onCreate() override;
  void onUpdate() override;
  engine::Vec3 targetPosition{0, 0, 0};
  bool startMoving = false;
  engine::Ref<engine::GameObject> carObject;
  bool rotationUpdated = false;

 private:
  engine::Ref<engine::LineRenderer> linerender;
};

class waitAndDestroy final : public engine::Component {
  LC_COMPONENT(waitAndDestroy)

 public:
  static void describe(engine::ClassBuilder<waitAndDestroy>& b);
  void onStart() override;
  float waitTime = 5;
  engine::Ref<engine::GameObject> carObject;
};

/// Markers without behaviour on the gun rig.
class GunController final : public engine::Component {
  LC_COMPONENT(GunController)
 public:
  static void describe(engine::ClassBuilder<GunController>&) {}
};
class GunEffectsManager final : public engine::Component {
  LC_COMPONENT(GunEffectsManager)
 public:
  static void describe(engine::ClassBuilder<GunEffectsManager>&) {}
};

}  // namespace game
