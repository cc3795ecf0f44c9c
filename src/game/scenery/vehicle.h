// The player's vehicle and cameras: PlayerCarController carries the selected gun, CameraMovement
// turns the player camera by dragging, CutSceneFollowCamera glides to a point during cut scenes,
// CarExplodeSoundHandler plays a random explosion sound.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace game {

class Gun;

class PlayerCarController final : public engine::Component {
  LC_COMPONENT(PlayerCarController)

 public:
  static void describe(engine::ClassBuilder<PlayerCarController>& b);
  void onCreate() override;

  /// The gun index carried and its gun (the only one of GunsReferences left active).
  int32_t CurrentSelectedGunIndex() const { return CurrentSelectedGunIndex_; }
  Gun* currentGun() const;

  std::vector<engine::Ref<Gun>> GunsReferences;  // designer data: one per gun index

 private:
  int32_t CurrentSelectedGunIndex_ = 0;
  engine::Ref<Gun> currentGun_;
};

class CameraMovement final : public engine::Component {
  LC_COMPONENT(CameraMovement)

 public:
  static void describe(engine::ClassBuilder<CameraMovement>& b);
  void onCreate() override;
  void onLateUpdate() override;
  /// The look limits: yaw in [90, 270]; pitch at most 30 degrees down and 10 up.
  static engine::Vec3 clampLook(const engine::Vec3& localEuler);

  float turnSpeed = 4;

 private:
  engine::Vec3 mouseOrigin{0, 0, 0};  // where the drag went down
  bool isRotating = false;
};

class CutSceneFollowCamera final : public engine::Component {
  LC_COMPONENT(CutSceneFollowCamera)

 public:
  static void describe(engine::ClassBuilder<CutSceneFollowCamera>& b);
  void onEnable() override;
  void onDisable() override;
  void onFixedUpdate() override;

  engine::Ref<engine::Transform> targetPosition;
  float waitTime = 1;  // the follow rate

 private:
  void setWeaponCamera(bool on);
};

class CarExplodeSoundHandler final : public engine::Component {
  LC_COMPONENT(CarExplodeSoundHandler)

 public:
  static void describe(engine::ClassBuilder<CarExplodeSoundHandler>& b);
  void onEnable() override;
  std::vector<engine::AudioClip*> audioClips;
  engine::Ref<engine::AudioSource> audioSource;
};

}  // namespace game
