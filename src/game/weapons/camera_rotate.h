// The on-foot look: camerarotate pitches the view (limits, aim sensitivity, idle sway, recoil
// with its fall-back, the pointer released on Escape), playerrotate turns the body with the
// horizontal look axis and follows a ladder, rotationCopier copies a target's heading and roll
// with a fixed downward pitch ten times a second.
//
// Both look components multiply their sensitivity by the stored "lookSensitivity" and flip the
// vertical axis with "invertLook" (read when created: the settings panel writes them in the menu).
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace game {

/// Swallows the look input of the frames right after the pointer was captured or released:
/// the window then reports the pointer's jump as one large movement.
struct CaptureSettle {
  static constexpr int kQuietFrames = 2;
  int quiet = 0;
  bool wasLocked = false;
  /// False while the look input is to be ignored this frame.
  bool lookAllowed(engine::World& world);
};

/// The player's look settings as stored, kept to their ranges.
struct LookSettings {
  float sensitivity = 1;  // multiplier, 0.1 to 5
  bool invert = false;
  static LookSettings read(engine::World& world);
};

class camerarotate final : public engine::Component {
  LC_COMPONENT(camerarotate)

 public:
  static void describe(engine::ClassBuilder<camerarotate>& b);
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  void onDisable() override;

  /// One shot's view kick: the pitch rises by `recoil` at once and falls back after a delay.
  void dorecoil(float recoil);
  void dorecoilOnDamage(float recoil);
  engine::Routine doderecoil(float recoil);
  static float ClampAngle(float angle, float min, float max);

  // ---- designer data and the look state ----
  float sensitivityY = 6;
  float minimumY = -70;
  float maximumY = 70;
  float rotationY = 0;
  float aimSens = 2;
  float normalSens = 6;
  bool stop = false;
  float offsetY = 0;
  float totalOffsetY = 0;
  float resetSpeed = 1;
  float resetDelay = 0;
  float maxKickback = 0;
  float smoothFactor = 2;
  float idleSway = 0.01f;

  const LookSettings& settings() const { return settings_; }

 private:
  void cursor();
  engine::Quat originalRotation{1, 0, 0, 0};
  LookSettings settings_;
  CaptureSettle settle_;
};

/// The kit's horizontal look: turns the body about the vertical axis with "Mouse X"; on a ladder
/// it turns the body to face the ladder instead.
class playerrotate final : public engine::Component {
  LC_COMPONENT(playerrotate)

 public:
  static void describe(engine::ClassBuilder<playerrotate>& b);
  void onCreate() override;
  void onUpdate() override;

  float sensitivityX = 6;  // degrees per unit of the axis
  float aimSensitivityX = 2;
  float ladderTurnSpeed = 5;  // share of the turn to the ladder closed per second
  bool climbing = false;
  engine::Vec3 ladderforward{0, 0, 1};

  float yaw() const { return yaw_; }

 private:
  float yaw_ = 0;
  LookSettings settings_;
  CaptureSettle settle_;
};

class rotationCopier final : public engine::Component {
  LC_COMPONENT(rotationCopier)

 public:
  static constexpr float kPitch = -8;
  static constexpr float kInterval = 0.1f;
  static void describe(engine::ClassBuilder<rotationCopier>& b);
  void onEnable() override;

  engine::Ref<engine::Transform> target;

 private:
  engine::Routine check();
};

}  // namespace game
