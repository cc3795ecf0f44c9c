// Firearm: the design every hand-held firearm shares (the sniper and its variants). It owns the
// first-person pose of its weapon model (rest, aim, run and put-away poses with their fields of
// view), reads fire, aim, reload, grenade and melee every frame, plays the weapon's clips and
// sounds, counts its clip and reserve, hands every shot to its ray-cast firer, reports to the
// inventory and kicks the view. A variant overrides the shot (`fire`), the reload (`reload`) and
// the few rules its table differs in (the hooks below); everything else is shared.
//
// State: ready (canfire, not reloading), running (cannot fire), put away for a grenade or melee
// action (retract), reloading (isreloading: no aiming, no switching), out of ammunition. A weapon
// put away by the inventory is deactivated, which ends its routines; a reload cut short leaves
// isreloading set and the next readying starts the reload again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/death_type.h"
#include "game/state/death_type_names.h"
#include "game/state/gun_specifications.h"
#include "game/weapons/gun_interface.h"

namespace game {

class camerarotate;
class playercontroller;
class raycastfire;
class weaponselector;

class Firearm : public engine::Component, public GunInterfaceHandler {
 public:
  /// Recoil while aiming and otherwise (firearms whose recoil follows the aim).
  static constexpr float kAimRecoil = 1;
  static constexpr float kHipRecoil = 5;
  /// How long the muzzle flash shows.
  static constexpr float kMuzzleFlashSeconds = 0.05f;
  /// Push and spin of an ejected casing (relative force and torque).
  static constexpr engine::Vec3 kShellForce{60, 70, 0};
  static constexpr engine::Vec3 kShellTorque{500, 20, 800};

  void onCreate() override;
  void onEnable() override;
  void onStart() override;
  void onUpdate() override;

  // The weapon interface and the inventory's messages.
  void Reload() override;
  void doNormal() override;
  void AutoFire() override;
  void doRetract();
  void pickAmmo(int32_t inventoryAmmo);

  /// The refill of a two-halves reload: the clip becomes the smaller of the capacity and the
  /// reserve, the reserve loses that many (bullets left in the clip are discarded). Never below
  /// 0 on either side.
  struct Refill {
    int32_t clip, reserve;
  };
  static Refill refill(int32_t clipSize, int32_t reserve);

  // ---- read access for tests and the bot ----
  bool canaim() const { return canaim_; }
  bool canfire() const { return canfire_; }
  bool canreload() const { return canreload_; }
  bool retract() const { return retract_; }
  bool isreloading() const { return isreloading_; }
  bool aiming() const { return aiming_; }
  int32_t shotsFired() const { return shotsFired_; }
  float nextField() const { return nextField_; }
  float weaponnextfield() const { return weaponnextfield_; }
  const engine::Vec3& wantedrotation() const { return wantedrotation_; }

  // ---- designer data ----
  DeathType deathType = DeathType::Animation;
  GunsMutualSpecs weaponSpecs;
  engine::Vec3 normalposition{0, 0, 0};
  engine::Vec3 aimposition{0, 0, 0};
  engine::Vec3 retractPos{0, -0.5f, 0};
  float aimFOV = 45;
  float normalFOV = 65;
  float weaponnormalFOV = 32;
  float weaponaimFOV = 20;
  float speed = 0;
  engine::Ref<engine::AudioSource> myAudioSource;
  engine::Ref<engine::AudioSource> fireAudioSource;
  engine::AudioClip* emptySound = nullptr;
  engine::AudioClip* fireSound = nullptr;
  engine::AudioClip* readySound = nullptr;
  engine::AudioClip* reloadSound = nullptr;
  int32_t ammoToReload = 20;
  int32_t projectilecount = 1;
  float inaccuracy = 0.02f;
  float spreadNormal = 0.08f;
  float spreadAim = 0.02f;
  float force = 500;
  float range = 100;
  float smoothdamping = 2;
  float recoil = 5;
  engine::AnimationClip* fireAnim = nullptr;
  float fireAnimSpeed = 1.1f;
  engine::AnimationClip* reloadAnim = nullptr;
  engine::AnimationClip* readyAnim = nullptr;
  engine::AnimationClip* ejectshellAnim = nullptr;
  engine::AnimationClip* hideAnim = nullptr;
  engine::Ref<engine::GameObject> shell;
  engine::Ref<engine::Transform> shellPos;
  float shellejectdelay = 0;
  int32_t ammo = 200;
  int32_t currentammo = 20;
  int32_t clipSize = 20;
  engine::Ref<engine::Transform> muzzle;
  engine::Ref<engine::Transform> clipShell;
  engine::Ref<engine::Transform> muzzlesmoke;
  engine::Ref<engine::Camera> weaponcamera;
  engine::Ref<engine::Transform> recoilCamera;
  float runXrotation = 20;
  float runYrotation = 0;
  engine::Vec3 runposition{0, 0, 0};
  engine::Ref<engine::Transform> grenadethrower;
  engine::Ref<engine::Transform> meleeweapon;
  engine::Ref<engine::Transform> rayfirer;
  engine::Ref<engine::Transform> player;

 protected:
  // ---- what a variant changes ----
  /// A fire request: the shot (with an empty clip only a reload).
  virtual void fire() = 0;
  /// A reload request (the shared guard is the caller's).
  virtual void reload() = 0;
  /// The spread is handed to the firer every frame (else only at readying).
  virtual bool spreadEveryFrame() const { return false; }
  /// The recoil is 1 while aiming and 5 otherwise.
  virtual bool recoilFollowsAim() const { return true; }
  /// The crosshair shows while firing is allowed, even while aiming.
  virtual bool crosshairAlwaysShown() const { return false; }
  /// Out of all ammunition, the reload permission comes back while no empty click starts.
  virtual bool restoresReloadWhenEmpty() const { return true; }
  /// Runs after the shared readying steps.
  virtual void onReady() {}

  // ---- shared steps for the variants ----
  bool clipPlaying() const;
  void play(engine::AnimationClip* clip, float speedFactor = 1);
  static float lengthOf(const engine::AnimationClip* clip);
  void playOnce(const engine::Ref<engine::AudioSource>& source, engine::AudioClip* clip,
                float volume = 1);
  void playFireSound(float pitchSpread = 0.1f);
  /// The weapon model jumps back along z by a random amount in [minZ, maxZ].
  void kick(float minZ = -0.05f, float maxZ = -0.01f);
  void recoilView();
  weaponselector* inventory() const;
  raycastfire* firer() const;
  playercontroller* body() const;
  void setCanSwitch(bool on);
  void setCanClimb(bool on);
  /// Reports the reserve to the inventory.
  void reportReserve();
  void refillClip();
  engine::Routine deactivateShell(float waitTime);
  engine::Routine ejectshell(float waitTime);
  engine::Routine flashthemuzzle();

  bool canaim_ = true;
  bool canfire_ = true;
  bool canreload_ = true;
  bool retract_ = false;
  bool isreloading_ = false;
  bool aiming_ = false;
  int32_t shotsFired_ = 0;
  // A shot routine runs from the shot to the end of its last clip: between two of its clips
  // (the frame after one ends) no other shot may slip in. Readying clears it, as a put-away ends
  // the routine.
  bool shotRunning_ = false;

 private:
  void onstart();
  void handToFirer();
  void fieldsOfView(float dt);
  void pose(float dt);
  void emptyClip();
  void firing();
  bool firePressed() const;
  engine::Routine setThrowGrenade();
  engine::Routine setMelee();

  float nextField_ = 65;
  float weaponnextfield_ = 32;
  engine::Vec3 wantedrotation_{0, 0, 0};
  engine::Ref<raycastfire> weaponfirer;
  engine::Ref<playercontroller> playercontrol;
  engine::Ref<weaponselector> inventory_;
  engine::Ref<camerarotate> cameracontroller;
  engine::Ref<engine::Animation> myanimation;
};

/// Declares the shared firearm fields and messages on a firearm class.
template <class T>
void describeFirearm(engine::ClassBuilder<T>& b) {
  using F = Firearm;
  b.field("deathType", &F::deathType)
      .field("weaponSpecs", &F::weaponSpecs)
      .field("normalposition", &F::normalposition)
      .field("aimposition", &F::aimposition)
      .field("retractPos", &F::retractPos)
      .field("aimFOV", &F::aimFOV)
      .range(1, 179)
      .field("normalFOV", &F::normalFOV)
      .range(1, 179)
      .field("weaponnormalFOV", &F::weaponnormalFOV)
      .range(1, 179)
      .field("weaponaimFOV", &F::weaponaimFOV)
      .range(1, 179)
      .field("speed", &F::speed)
      .range(0, 1000)
      .field("myAudioSource", &F::myAudioSource)
      .field("fireAudioSource", &F::fireAudioSource)
      .field("emptySound", &F::emptySound)
      .field("fireSound", &F::fireSound)
      .field("readySound", &F::readySound)
      .field("reloadSound", &F::reloadSound)
      .field("ammoToReload", &F::ammoToReload)
      .field("projectilecount", &F::projectilecount)
      .range(0, 64)
      .field("inaccuracy", &F::inaccuracy)
      .range(0, 10)
      .field("spreadNormal", &F::spreadNormal)
      .range(0, 10)
      .field("spreadAim", &F::spreadAim)
      .range(0, 10)
      .field("force", &F::force)
      .range(0, 1e6)
      .field("range", &F::range)
      .positive()
      .atMost(1e4)
      .field("smoothdamping", &F::smoothdamping)
      .field("recoil", &F::recoil)
      .range(-90, 90)
      .field("fireAnim", &F::fireAnim)
      .field("fireAnimSpeed", &F::fireAnimSpeed)
      .range(0, 100)
      .field("reloadAnim", &F::reloadAnim)
      .field("readyAnim", &F::readyAnim)
      .field("ejectshellAnim", &F::ejectshellAnim)
      .field("hideAnim", &F::hideAnim)
      .field("shell", &F::shell)
      .field("shellPos", &F::shellPos)
      .field("shellejectdelay", &F::shellejectdelay)
      .range(0, 60)
      .field("ammo", &F::ammo)
      .range(0, 1000000)
      .field("currentammo", &F::currentammo)
      .range(0, 100000)
      .field("clipSize", &F::clipSize)
      .range(0, 100000)
      .field("muzzle", &F::muzzle)
      .field("muzzlesmoke", &F::muzzlesmoke)
      .field("clipShell", &F::clipShell)
      .field("weaponcamera", &F::weaponcamera)
      .field("recoilCamera", &F::recoilCamera)
      .field("runXrotation", &F::runXrotation)
      .field("runYrotation", &F::runYrotation)
      .field("runposition", &F::runposition)
      .field("grenadethrower", &F::grenadethrower)
      .field("meleeweapon", &F::meleeweapon)
      .field("rayfirer", &F::rayfirer)
      .field("player", &F::player)
      .method("Reload", &F::Reload)
      .message("doNormal", &F::doNormal)
      .message("doRetract", &F::doRetract)
      .message("pickAmmo", &F::pickAmmo);
}

}  // namespace game
