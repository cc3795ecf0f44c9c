// The first-person weapons kit the firearms drive: the grenade thrower ("throwstuff") and its
// thrown grenade, the melee weapon ("melee"), the ammunition pick-up, ladder volumes and the
// on-screen touch layout that shows only where touch is used.
#pragma once

#include <cstdint>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class AudioClip;
class Collider;
}  // namespace engine

namespace game {

/// Takes a grenade from the inventory, plays its throw clip and throws a grenade after a delay.
class GrenadeThrower final : public engine::Component {
  LC_COMPONENT(GrenadeThrower)

 public:
  static void describe(engine::ClassBuilder<GrenadeThrower>& b);
  void throwstuff();

  engine::Ref<engine::GameObject> grenadePrefab;
  engine::Ref<engine::Transform> throwPoint;  // where the grenade leaves the hand (else here)
  float throwDelay = 0.35f;                   // from the start of the clip to the release
  float throwSpeed = 16;                      // metres per second along the view
  float throwUp = 3;                          // extra upward speed

  int32_t thrown() const { return thrown_; }

 private:
  engine::Routine release();
  int32_t thrown_ = 0;
};

/// A thrown grenade: explodes when its fuse has burnt, damaging enemies in a radius through
/// their damage path (less with distance) and pushing rigid bodies away.
class Grenade final : public engine::Component {
  LC_COMPONENT(Grenade)

 public:
  static void describe(engine::ClassBuilder<Grenade>& b);
  void onStart() override;
  /// The explosion: damage and pushes now, the effect, then the grenade is gone.
  void Explode();
  /// Damage at a distance from the centre: full at the centre, none at the radius.
  static float damageAt(float distance, float radius, float damage);

  float fuse = 2.2f;
  float radius = 7;
  float damage = 400;
  float force = 1200;
  engine::LayerMask mask;
  engine::Ref<engine::GameObject> explosionEffect;

  bool exploded() const { return exploded_; }

 private:
  engine::Routine burn();
  bool exploded_ = false;
};

/// Strikes once through the ray-cast firer on its object (or a child) after a short delay.
class MeleeWeapon final : public engine::Component {
  LC_COMPONENT(MeleeWeapon)

 public:
  static void describe(engine::ClassBuilder<MeleeWeapon>& b);
  void melee();
  float strikeDelay = 0.15f;
  engine::AudioClip* swingSound = nullptr;
  int32_t strikes() const { return strikes_; }

 private:
  engine::Routine strike();
  int32_t strikes_ = 0;
};

/// Ammunition on the ground: the player walking into it gets `amount` rounds for a slot (-1:
/// the weapon in hand), the switch sound plays and the pick-up is gone.
class AmmoPickup final : public engine::Component {
  LC_COMPONENT(AmmoPickup)

 public:
  static void describe(engine::ClassBuilder<AmmoPickup>& b);
  void onTriggerEnter(engine::Collider& other) override;
  int32_t weaponNumber = -1;
  int32_t amount = 20;

 private:
  bool taken_ = false;
};

/// A ladder: while the player is inside, it sets the body's ladder fields (attached to the
/// ladder's axis at the player's height) and lifts a grounded player who pushes forward onto it.
class LadderVolume final : public engine::Component {
  LC_COMPONENT(LadderVolume)

 public:
  static void describe(engine::ClassBuilder<LadderVolume>& b);
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

  engine::Vec3 climbDirection{0, 1, 0};  // in the ladder's axes
  float mountLift = 0.25f;               // metres a grounded push lifts the player

 private:
  void attach(engine::Collider& other, bool entering);
};

/// Shows the on-screen controls while touch is the last input used (a finger on the screen),
/// hides them once a key, the mouse or a controller is used. The stored "touchControls" setting
/// can keep them always shown (1) or never (2) instead.
class TouchLayoutSwitcher final : public engine::Component {
  LC_COMPONENT(TouchLayoutSwitcher)

 public:
  static void describe(engine::ClassBuilder<TouchLayoutSwitcher>& b);
  void onStart() override;
  void onUpdate() override;

  enum class Mode : int32_t { LastDevice = 0, Always = 1, Never = 2 };
  static constexpr const char* kSettingKey = "touchControls";

  engine::Ref<engine::GameObject> layout;
  bool shownAtStart = true;  // until another device is used

  Mode mode() const { return mode_; }

 private:
  void show(bool shown);
  Mode mode_ = Mode::LastDevice;
};

}  // namespace game
