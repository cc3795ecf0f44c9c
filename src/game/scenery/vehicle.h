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

/// The gunner's drag-to-look. Yaw and pitch are its state: a drag changes them, they are
/// clamped, and the camera's local rotation is built from them alone, so the view never rolls
/// whatever the drags (reading the rotation back as Euler angles could give the equivalent set
/// with a roll of 180 degrees, which the clamp then tipped onto its side).
class CameraMovement final : public engine::Component {
  LC_COMPONENT(CameraMovement)

 public:
  /// Degrees. Yaw turns about the vehicle's up axis (180 looks straight back), pitch about the
  /// camera's right axis, positive looking down; there is no roll.
  struct Look {
    float yaw = 180;
    float pitch = 0;
  };
  // The look limits: yaw over the half circle behind the vehicle, pitch 30 down to 10 up.
  static constexpr float kMinYaw = 90;
  static constexpr float kMaxYaw = 270;
  static constexpr float kMaxPitchDown = 30;
  static constexpr float kMaxPitchUp = 10;

  static void describe(engine::ClassBuilder<CameraMovement>& b);
  void onCreate() override;
  void onLateUpdate() override;
  /// The look held within the limits.
  static Look clampLook(Look look);
  /// The yaw and pitch of a rotation's forward direction (any roll is dropped).
  static Look lookOf(const engine::Quat& rotation);
  /// The local rotation of a look: yaw, then pitch, never a roll.
  static engine::Quat rotationOf(Look look);
  const Look& look() const { return look_; }

  float turnSpeed = 4;

 private:
  void setLook(Look look);

  engine::Vec3 mouseOrigin{0, 0, 0};  // where the drag went down
  bool isRotating = false;
  Look look_;
  engine::Quat written_{1, 0, 0, 0};  // the rotation last set: another turn is taken over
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
  /// Hidden while this camera shows (the gunner's crosshair would float over the shot); those
  /// it hid come back when it goes.
  std::vector<engine::Ref<engine::GameObject>> hideWhileShown;

  /// The objects it hid and has to bring back (read-only, for tests).
  size_t hiddenCount() const { return hidden_.size(); }

 private:
  void setWeaponCamera(bool on);
  std::vector<engine::Ref<engine::GameObject>> hidden_;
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
