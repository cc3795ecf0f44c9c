// minigun: a rotary gun of the shared firearm design (game/weapons/firearm.h). Its barrels must
// spin up before it may fire: while ready and not running they spin toward `barrelsrotatespeed`
// (with the servo's whine rising), and firing is allowed once the spin reaches kFireSpin. Each
// shot throws one casing; it reloads in two halves. The crosshair shows whenever it may fire.
#pragma once

#include "game/weapons/firearm.h"

namespace game {

class minigun final : public Firearm {
  LC_COMPONENT(minigun)

 public:
  /// Spin at which firing is allowed, and under which the servo falls silent.
  static constexpr float kFireSpin = 500;
  static constexpr float kServoSpin = 0.35f;
  /// Spin and servo pitch while aimed (spinning) and otherwise.
  static constexpr float kAimedSpin = 600;
  static constexpr float kAimedPitch = 1;
  static constexpr float kIdlePitch = 0.3f;
  /// The model's tilt at rest and aimed.
  static constexpr engine::Vec3 kReadyRotation{-9, 0, 0};

  minigun() {
    speed = 1;
    canfire_ = false;
  }
  static void describe(engine::ClassBuilder<minigun>& b);

  // ---- read access for tests and the bot ----
  bool canfire2() const { return canfire2_; }

  engine::Ref<engine::AudioSource> servoAudioSource;
  engine::AudioClip* servosound = nullptr;
  engine::Ref<engine::Transform> barrels;
  engine::Vec3 barrelrotatedirection{0, 0, 1};
  float barrelsrotatespeed = 0;
  float wantedspeed = 0;
  float wantedpitch = 0;
  float pitchspeed = 0;
  float nextshot = 0.2f;      // kept for the content; the shot clip sets the rate
  float shotinterval = 0.2f;  // kept for the content; the shot clip sets the rate
  bool isAiming = true;

 protected:
  void fire() override;
  void reload() override;
  bool crosshairAlwaysShown() const override { return true; }
  bool readyGrantsFire() const override { return false; }
  bool& actionPermission() override { return canfire2_; }
  bool poseGrantsFire() const override { return false; }
  engine::Vec3 readyRotation() const override { return kReadyRotation; }
  bool aimRequested() const override;
  void poseChosen(Pose pose) override;
  void afterFieldsOfView(float dt) override;
  void afterRotation(float dt) override;

 private:
  bool canfire2_ = true;
};

}  // namespace game
