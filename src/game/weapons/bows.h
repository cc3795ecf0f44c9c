// bow and crossbow: the weapons that shoot arrows (game/weapons/arrow.h) instead of rays. Both
// share the firearm design (poses, fields of view, grenade and knife, ammunition with the
// inventory, the weapon interface and the inventory's messages) with these differences:
// - a shot clones the arrow template at the launch point and hides the nocked arrow, which the
//   reload shows again at 60 % of the reload;
// - the bow must be drawn: holding "Aim" plays the draw clip, and only when it has ended may the
//   bow shoot; letting go lowers it. A reload or a put-away lowers it, so it is drawn again
//   afterwards. The bow never shows the crosshair.
// - grenades and the knife have a permission of their own (`canfire2`) on both, so that a weapon
//   out of all arrows, which may not fire, still throws and strikes.
// - the crossbow shoots like a firearm (no drawing) and shows the crosshair unless aiming.
// The gun record (`GunSpecifications`) of the weapon's slot sets its figures, so the menu's
// upgrades reach the weapon in hand: an arrow deals the gun's current power, the shot clip lasts
// the gun's shot interval and the reload its reload time.
//
// States (bow): lowered (cannot shoot), drawing, drawn, reloading (lowered afterwards), put away.
// The crossbow's are a firearm's.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/routine.h"
#include "game/weapons/firearm.h"

namespace engine {
class ContentLibrary;
}

namespace game {

class GunSpecifications;

class ArrowLauncher : public Firearm {
 public:
  /// Share of the reload after which the new arrow is nocked.
  static constexpr float kNockShare = 0.6f;
  /// Most seconds per metre the put-away pose moves.
  static constexpr float kPutAwaySpeed = 5;

  void onCreate() override;
  void onUpdate() override;

  /// The gun figures in seconds: the shot clip and the reload (0: the clip's own length).
  float shotSeconds() const { return shotSeconds_; }
  float reloadSeconds() const;
  /// Drawn this frame (the bow) or aimed (the crossbow).
  bool isaiming() const { return isaiming_; }
  bool canfire2() const { return canfire2_; }
  /// Arrows of this weapon that struck anything, and those that struck a targeted tag.
  int32_t arrowHits() const { return arrowHits_; }
  int32_t targetedHits() const { return targetedHits_; }
  /// One of its arrows struck (`targeted`: a targeted tag).
  void countHit(bool targeted) {
    ++arrowHits_;
    if (targeted) ++targetedHits_;
  }

  // ---- designer data (besides the firearm's) ----
  engine::Ref<engine::Transform> arrow;          // the arrow model nocked on the weapon
  engine::Ref<engine::GameObject> projectile;    // the flying arrow template
  engine::Ref<engine::Transform> projectilePos;  // launch point

 protected:
  ArrowLauncher();
  /// The bow must be drawn before it shoots; the crossbow need not.
  virtual bool mustDraw() const = 0;
  void fire() override;
  void reload() override;
  void onReady() override;
  /// The view model's reaction to drawing or lowering (the bow only).
  virtual void drawStep() {}

  engine::Ref<engine::Animation> animation_;
  bool isaiming_ = false;
  bool lastaiming_ = false;
  bool canfire2_ = true;

 private:
  GunSpecifications* ownGun() const;
  void launch();
  void pose(float dt);
  void showNockedArrow(bool shown);
  void grenadeAndMelee();
  engine::Routine setreload(float t);
  engine::Routine setThrowGrenade();
  engine::Routine setMelee();

  float shotSeconds_ = 0;
  float reloadSeconds_ = 0;
  int32_t arrowHits_ = 0;
  int32_t targetedHits_ = 0;
};

class bow final : public ArrowLauncher {
  LC_COMPONENT(bow)

 public:
  static void describe(engine::ClassBuilder<bow>& b);
  bow();
  void AutoFire() override;

  engine::AudioClip* aimSound = nullptr;
  engine::AnimationClip* aimAnim = nullptr;
  engine::AnimationClip* unaimAnim = nullptr;

 protected:
  bool mustDraw() const override { return true; }
  void drawStep() override;

 private:
  engine::Routine doaim(bool drawing);
  engine::RoutineHandle aimRoutine_;
};

/// Content check: every bow and crossbow under `roots` has an arrow template that can fly (an
/// `arrow` and a rigid body) and a launch point; what is missing is reported against `file`.
void checkArrowLaunchers(engine::ContentLibrary& library, const std::string& file,
                         const std::vector<engine::GameObject*>& roots);

class crossbow final : public ArrowLauncher {
  LC_COMPONENT(crossbow)

 public:
  static void describe(engine::ClassBuilder<crossbow>& b);

 protected:
  bool mustDraw() const override { return false; }
};

}  // namespace game
