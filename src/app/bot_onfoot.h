// The bot on foot: plays a level on the on-foot rig through the input layer only. A scripted
// input source of its own holds the virtual buttons and axes a player's hands would (movement,
// look, fire, aim, reload, grenade, knife); the bot reads the scene to decide, and never calls
// the weapons or the body. It turns toward the nearest zombie it can see, aims at distant ones,
// fires when the crosshair is on the target in the rhythm of the gun in hand (the trigger held
// for an automatic gun, pressed a shot for the others, never pulled while the gun may not fire,
// so a minigun spins up first), reloads between fights when it is worth it, throws a grenade
// into a crowd, backs off from zombies in reach and walks to ammunition when it runs low. It
// measures the weapon in hand as it plays (WeaponFigures).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/scene/handle.h"
#include "engine/scene/world.h"

namespace game {
class Firearm;
class ZombieAiController;
class playercontroller;
class AmmoPickup;
}  // namespace game

namespace app {

/// How the weapon in hand did, as the bot measured it in a level played on foot.
struct WeaponFigures {
  int32_t gun = -1;  // gun index in hand (-1: none)
  std::string weaponClass;
  int32_t powerLevel = 0, speedLevel = 0, reloadLevel = 0;  // the gun's upgrade levels
  float damagePerShot = 0;                                  // every ray of a shot together
  int32_t shots = 0;                                        // trigger pulls that fired
  float shotsPerSecond = 0;  // from the median time between shots within a burst
  int32_t reloads = 0;
  float secondsPerReload = 0;   // mean length of the reloads finished
  float shotsToKillNormal = 0;  // median shots fired at a normal zombie until it fell
  float damagePerSecond() const { return damagePerShot * shotsPerSecond; }
};

/// What the bot saw of a level played on foot.
struct OnFootRecord {
  int32_t shotsFired = 0;
  int32_t hits = 0;  // rays that struck a targeted enemy part
  float damageTaken = 0;
  float damageRegenerated = 0;
  int32_t grenadesThrown = 0;
  int32_t ammoPicked = 0;  // ammunition boxes taken
  WeaponFigures weapon;
  float accuracy() const {
    return shotsFired > 0 ? static_cast<float>(hits) / static_cast<float>(shotsFired) : 0;
  }
};

/// The bot's hands: a scripted input source whose held buttons and axes the bot sets each frame
/// and which queues only the changes.
class BotHands final : public engine::InputSource {
 public:
  void hold(const std::string& button, bool down) { buttons_[button].wanted = down; }
  void axis(const std::string& name, float value) { axes_[name].wanted = value; }
  /// Lets go of everything (queued with the next pump).
  void releaseAll();
  void pump(engine::Input& input) override;

 private:
  struct Button {
    bool wanted = false, sent = false;
  };
  struct Axis {
    float wanted = 0, sent = 0;
  };
  std::unordered_map<std::string, Button> buttons_;
  std::unordered_map<std::string, Axis> axes_;
};

class OnFootBot {
 public:
  /// True when the level is played on foot (the on-foot body is the registry's player).
  static bool playsOnFoot(engine::World& world);
  /// A fresh level: forget the last one's targets and figures.
  void begin(engine::World& world);
  /// One frame of play; `playing` is false once the level is over or the revive offer is up.
  void update(engine::World& world, bool playing);
  /// The figures so far.
  const OnFootRecord& record() const { return record_; }
  /// Whether a reload in a lull is worth what it costs the gun in hand.
  static bool worthReloadingInALull(const game::Firearm& gun, int32_t reserve);

 private:
  // Degrees of aiming error closed per frame, and within which the bot fires.
  static constexpr float kTurnShare = 0.25f;
  static constexpr double kReactionSeconds = 0.4;    // a person's pause before a new target
  static constexpr float kFireWithinMetres = 0.25f;  // off the aim point at the target
  static constexpr float kAimBeyondMetres = 14;      // looks through the scope beyond this
  static constexpr float kBackOffMetres = 3.5f;      // walks back from zombies this close
  static constexpr float kBackOffHealth = 0.6f;      // once its health is below this share
  static constexpr float kCrowdMetres = 12;
  static constexpr int kCrowdSize = 3;
  static constexpr int kLowAmmo = 6;                // clip and reserve together
  static constexpr float kRestockClearMetres = 12;  // restocks early when none is this close

  BotHands& hands(engine::World& world);
  game::ZombieAiController* pickTarget(engine::World& world, const engine::Vec3& eye);
  bool visible(engine::World& world, const engine::Vec3& eye, const engine::Vec3& point,
               const game::ZombieAiController& z);
  void lookAt(engine::World& world, const engine::Vec3& point, bool aiming, float& yawError,
              float& pitchError);
  void walkTowards(engine::World& world, const engine::Vec3& point, float yawError);
  void gatherFigures(engine::World& world);
  void measureWeapon(engine::World& world, game::Firearm* gun);
  /// Holds the trigger of an automatic gun, presses it once a shot for the others.
  void pullTrigger(game::Firearm& gun);

  BotHands* hands_ = nullptr;
  engine::World* handsWorld_ = nullptr;
  engine::Ref<game::ZombieAiController> target_;
  OnFootRecord record_;
  int32_t lastGrenades_ = -1;
  int32_t pickups_ = -1;
  bool fired_ = false;  // Fire1 was held last frame (a press is one frame long)
  // The weapon measurements: the last shot count and time, the reload under way, the shots
  // fired at the current target, and bounded samples for the medians.
  static constexpr size_t kMaxSamples = 512;
  static constexpr double kBurstSeconds = 1.5;  // a longer pause ends a burst
  int32_t lastShots_ = -1;
  double lastShotAt_ = -1;
  double reloadSince_ = -1;
  bool reloadedSinceShot_ = false;
  double reloadTotal_ = 0;
  int32_t reloadsDone_ = 0;
  engine::Ref<game::ZombieAiController> aimedAt_;
  int32_t shotsAtTarget_ = 0;
  bool tracking_ = false;  // aimedAt_ was set to a zombie (it may be gone since)
  bool aimedNormal_ = false;
  std::vector<float> intervals_;
  std::vector<int32_t> killShots_;
  double reactUntil_ = 0;
  int frame_ = 0;
  // Scratch lists of the frame's lookups, kept so that looking allocates nothing.
  std::vector<game::ZombieAiController*> zombies_;
  std::vector<game::AmmoPickup*> boxes_;
};

}  // namespace app
