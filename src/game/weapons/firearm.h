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
  /// Bounds of the menu's speed and reload upgrades as factors on the clips' pace.
  static constexpr float kMinUpgradeFactor = 0.1f;
  static constexpr float kMaxUpgradeFactor = 10;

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

  /// How much faster than at upgrade level 0 a gun shoots (its speed upgrade) and reloads (its
  /// reload upgrade): the level-0 interval over the current one, within the bounds above.
  static float upgradeFactor(float levelZeroMs, float currentMs);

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
  float rateFactor() const { return rateFactor_; }
  float reloadFactor() const { return reloadFactor_; }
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
  /// Runs after the shared readying steps.
  virtual void onReady() {}
  /// Readying allows firing (a gun whose spin decides it leaves the permission alone).
  virtual bool readyGrantsFire() const { return true; }
  /// Largest clip the gun can hold; a designer clip above it is cut down before the first frame.
  virtual int32_t maxClip() const { return INT32_MAX; }
  /// The permission the grenade and the melee strike wait for and clear while they run.
  virtual bool& actionPermission() { return canfire_; }
  /// Called every frame right after the fields of view move, and after the weapon model turns.
  virtual void afterFieldsOfView(float) {}
  virtual void afterRotation(float) {}
  /// Distance the model may move toward the put-away pose this frame (`step`: the pose step).
  virtual float retractStep(float, float step) const { return 2 * step; }
  /// The pose the gun is in this frame, for guns whose pose sets more than the shared fields.
  enum class Pose { PutAway, Running, Aiming, Resting };
  virtual void poseChosen(Pose) {}
  /// The aim request of this frame (the "Aim" button or axis); `canaim` and running are applied
  /// by the caller.
  virtual bool aimRequested() const;
  /// The pose of a gun that is neither put away nor running allows firing.
  virtual bool poseGrantsFire() const { return true; }
  /// Local rotation of the model at rest and aimed (degrees).
  virtual engine::Vec3 readyRotation() const { return {0, 0, 0}; }

  // ---- shared steps for the variants ----
  bool clipPlaying() const;
  /// A clip plays or a shot routine runs between its clips: no shot and no reload may start.
  bool busy() const { return clipPlaying() || shotRunning_; }
  void play(engine::AnimationClip* clip, float speedFactor = 1);
  /// The shot clip at a designer speed, quickened by the speed upgrade; its playing time.
  float playShot(engine::AnimationClip* clip, float designSpeed = 1);
  /// Seconds a shot routine waits for a clip played through `playShot` at its own speed.
  float shotWait(const engine::AnimationClip* clip) const { return lengthOf(clip) / rateFactor_; }
  /// A reload clip at the designer's reload speed (or 1), quickened by the reload upgrade.
  void playReload(engine::AnimationClip* clip, bool atReloadSpeed = true);
  /// Seconds of a reload wait of `t` (a share of a reload clip's own length).
  float reloadWait(float t) const { return t / reloadFactor_; }
  static float lengthOf(const engine::AnimationClip* clip);
  void playOnce(const engine::Ref<engine::AudioSource>& source, engine::AudioClip* clip,
                float volume = 1);
  void playFireSound(float pitchSpread = 0.1f);
  void playFireSound(const engine::Ref<engine::AudioSource>& source, float pitchSpread);
  /// The shot's rays from `from`: the firer's `fire()`; counts the shot.
  void shootFrom(const engine::Ref<engine::Transform>& from);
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
  /// One pushed casing at `at` after `waitTime`.
  engine::Routine ejectshellAt(float waitTime, engine::Ref<engine::Transform> at);
  /// `count` casings at `shellPos` after `waitTime`, left to fall (no push).
  engine::Routine dropShells(float waitTime, int32_t count);
  engine::Routine flashthemuzzle();
  engine::Routine flashthemuzzle(engine::Ref<engine::Transform> flash,
                                 engine::Ref<engine::Transform> smoke);
  /// The flags of a reload routine: on (reloading, no aim, no switch, no climb) and off.
  void beginReload();
  void endReload();
  /// The start of every shot: an empty clip reloads instead and a busy gun does nothing (false);
  /// otherwise the kick and the view's recoil (true).
  [[nodiscard]] bool startShot();
  /// One shot of a magazine gun: kick, recoil, flash, rays, sound and clip, one casing unless
  /// `ejectCasing` is false (the revolver keeps its cartridges); an empty clip reloads (before
  /// the shot when already empty, after it when emptied).
  void fireRound(bool ejectCasing = true);
  /// A reload in one clip: the reload sound and clip, the clip refilled halfway through, the
  /// casing in the gun hidden at the same point.
  void reloadInOneClip();
  /// A reload in one clip of `seconds`: the clip refills `refillShare` of the way through.
  engine::Routine refillDuring(float seconds, float refillShare = 0.5f);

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
  // The menu's speed and reload upgrades of the gun in hand (1 at upgrade level 0).
  float rateFactor_ = 1;
  float reloadFactor_ = 1;

  // Steps and targets shared with weapons that run their own frame (the bows).
  void fieldsOfView(float dt);
  void emptyClip();
  bool firePressed() const;
  float nextField_ = 65;
  float weaponnextfield_ = 32;
  engine::Vec3 wantedrotation_{0, 0, 0};

 private:
  void onstart();
  void handToFirer();
  void pose(float dt);
  void firing();
  engine::Routine setThrowGrenade();
  engine::Routine setMelee();

  engine::Ref<raycastfire> weaponfirer;
  engine::Ref<playercontroller> playercontrol;
  engine::Ref<weaponselector> inventory_;
  engine::Ref<camerarotate> cameracontroller;
  engine::Ref<engine::Animation> myanimation;
};

/// Shared fields a firearm class does without (its own take their place).
enum class Lacks : uint32_t {
  None = 0,
  AmmoToReload = 1 << 0,
  SmoothDamping = 1 << 1,
  EjectShellAnim = 1 << 2,
  Muzzle = 1 << 3,  // muzzle and muzzlesmoke
  ClipShell = 1 << 4,
  ReloadSound = 1 << 5,
  ReloadAnim = 1 << 6,
  FireAnim = 1 << 7,
  FireAudioSource = 1 << 8,
  ShellPos = 1 << 9,
  FireAnimSpeed = 1 << 10,
  RayFire = 1 << 11,  // projectilecount, inaccuracy, the spreads, force, range and rayfirer
  Casings = 1 << 12,  // shell and shellejectdelay (and shellPos)
};
constexpr Lacks operator|(Lacks a, Lacks b) {
  return static_cast<Lacks>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool has(Lacks set, Lacks one) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(one)) != 0;
}

/// Declares the shared firearm fields and messages on a firearm class, without the ones it
/// lacks.
template <class T>
void describeFirearm(engine::ClassBuilder<T>& b, Lacks lacks = Lacks::None) {
  using F = Firearm;
  const auto keeps = [lacks](Lacks l) { return !has(lacks, l); };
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
      .field("myAudioSource", &F::myAudioSource);
  if (keeps(Lacks::FireAudioSource)) b.field("fireAudioSource", &F::fireAudioSource);
  b.field("emptySound", &F::emptySound)
      .field("fireSound", &F::fireSound)
      .field("readySound", &F::readySound);
  if (keeps(Lacks::ReloadSound)) b.field("reloadSound", &F::reloadSound);
  if (keeps(Lacks::AmmoToReload)) b.field("ammoToReload", &F::ammoToReload);
  if (keeps(Lacks::RayFire))
    b.field("projectilecount", &F::projectilecount)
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
        .atMost(1e4);
  if (keeps(Lacks::SmoothDamping)) b.field("smoothdamping", &F::smoothdamping);
  b.field("recoil", &F::recoil).range(-90, 90);
  if (keeps(Lacks::FireAnim)) b.field("fireAnim", &F::fireAnim);
  if (keeps(Lacks::FireAnimSpeed)) b.field("fireAnimSpeed", &F::fireAnimSpeed).range(0, 100);
  if (keeps(Lacks::ReloadAnim)) b.field("reloadAnim", &F::reloadAnim);
  b.field("readyAnim", &F::readyAnim);
  if (keeps(Lacks::EjectShellAnim)) b.field("ejectshellAnim", &F::ejectshellAnim);
  b.field("hideAnim", &F::hideAnim);
  if (keeps(Lacks::Casings)) b.field("shell", &F::shell);
  if (keeps(Lacks::Casings) && keeps(Lacks::ShellPos)) b.field("shellPos", &F::shellPos);
  if (keeps(Lacks::Casings)) b.field("shellejectdelay", &F::shellejectdelay).range(0, 60);
  b.field("ammo", &F::ammo)
      .range(0, 1000000)
      .field("currentammo", &F::currentammo)
      .range(0, 100000)
      .field("clipSize", &F::clipSize)
      .range(0, 100000);
  if (keeps(Lacks::Muzzle)) b.field("muzzle", &F::muzzle).field("muzzlesmoke", &F::muzzlesmoke);
  if (keeps(Lacks::ClipShell)) b.field("clipShell", &F::clipShell);
  b.field("weaponcamera", &F::weaponcamera)
      .field("recoilCamera", &F::recoilCamera)
      .field("runXrotation", &F::runXrotation)
      .field("runYrotation", &F::runYrotation)
      .field("runposition", &F::runposition)
      .field("grenadethrower", &F::grenadethrower)
      .field("meleeweapon", &F::meleeweapon);
  if (keeps(Lacks::RayFire)) b.field("rayfirer", &F::rayfirer);
  b.field("player", &F::player)
      .method("Reload", &F::Reload)
      .message("doNormal", &F::doNormal)
      .message("doRetract", &F::doRetract)
      .message("pickAmmo", &F::pickAmmo);
}

}  // namespace game
