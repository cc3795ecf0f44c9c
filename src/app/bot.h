// The bot: plays the game headless (or as a demo in the window). In the menu it
// collects, buys, upgrades and presses play (bot_menu.h); in a level it drags the look camera
// toward the nearest enemy as a thumb would (a reaction pause between targets, a capped turn rate)
// and leaves the firing to the vehicle's gun; it accepts or declines revives, takes the reward and
// records every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/bot_ads.h"
#include "app/bot_menu.h"
#include "app/bot_onfoot.h"
#include "engine/core/math.h"
#include "engine/scene/handle.h"
#include "engine/scene/world.h"

namespace game {
class ZombieAiController;
class TankBulletScript;
}  // namespace game

namespace app {

struct BotOptions {
  int levels = 1;                  // levels to play before asking the game to quit
  bool acceptRevive = true;        // watch the video to revive, or decline and fail
  bool shop = true;                // in the menu: the coin video, time reward, buying, upgrades
  float range = 95;                // metres within which it aims (the gun reaches 100)
  double reactionSeconds = 0.25;   // pause before turning to a new target
  int32_t maxRevivesPerLevel = 3;  // revives accepted in one level before it declines
};

/// What the bot saw of one level.
struct LevelRecord {
  int32_t storedLevel = 0;
  std::string environment;
  std::string outcome;  // "won" or "lost"
  int32_t kills = 0;
  int32_t reward = 0;        // coins the level paid
  bool rewardVideo = false;  // the triple reward's video was watched
  int32_t revives = 0;
  float vehicleDamage = 0;  // health the player's vehicle lost
  int32_t shellHits = 0;    // enemy shells and rockets that reached the vehicle
  double gameSeconds = 0;
  /// Game seconds during which an enemy stood striking the convoy out of the gun's reach.
  double outOfReachSeconds = 0;
  std::string rig = "vehicle";  // or "onFoot"
  OnFootRecord onFoot;          // the on-foot figures (zero on the vehicle)
};

/// Sums over every level played, however many.
struct LevelTotals {
  int64_t played = 0, won = 0, lost = 0;
  int64_t kills = 0, rewards = 0, revives = 0, shellHits = 0;
};

class Bot final : public engine::Subsystem {
 public:
  /// Levels recorded one by one; past them only the totals grow, so a run of any length keeps
  /// the bot's memory bounded.
  static constexpr size_t kMaxRecords = 10000;

  explicit Bot(BotOptions options) : options_(options) {}
  void afterUpdate(engine::World& world) override;
  const char* profileName() const override { return "bot"; }

  bool finished() const { return finished_; }
  /// The first kMaxRecords levels played.
  const std::vector<LevelRecord>& levels() const { return records_; }
  const LevelTotals& totals() const { return totals_; }
  /// What it did in the menu between levels.
  const MenuBot& menu() const { return menu_; }
  /// Adds a finished level to the records (while there is room) and the totals.
  void record(const LevelRecord& level);

 private:
  void inMenu(engine::World& world);
  void inLevel(engine::World& world);
  // Share of the aiming error closed per frame, dead zone and the longest drag
  // (pixels).
  static constexpr float kAimShare = 0.12f;
  static constexpr float kAimDeadZoneDegrees = 0.25f;
  static constexpr float kMaxDragPixels = 420;

  game::ZombieAiController* pickTarget(engine::World& world, const engine::Vec3& eye);
  void aim(engine::World& world);
  void drag(engine::World& world, engine::Vec2 offset);
  void releasePointer(engine::World& world);
  /// Follows the shells and rockets; the ones gone at the vehicle count as hits when
  /// `countHits` (while the level is on, as the damage does).
  void watchProjectiles(engine::World& world, bool countHits);
  void watchReach(engine::World& world);  // bot_balance.cpp

  static constexpr float kProjectileHitMetres = 6;
  struct SeenProjectile {
    engine::ComponentId id;
    engine::Vec3 position;
  };
  std::vector<SeenProjectile> projectiles_;
  // Scratch lists of the frame's lookups, kept so that looking allocates nothing.
  std::vector<SeenProjectile> seen_;
  std::vector<game::TankBulletScript*> shells_;
  std::vector<game::ZombieAiController*> zombies_;
  void handlePanels(engine::World& world);

  BotOptions options_;
  BotAds ads_;
  MenuBot menu_;
  double menuSince_ = -1;  // when the bot came to the menu, in unscaled seconds
  std::vector<LevelRecord> records_;
  LevelTotals totals_;
  bool finished_ = false;
  bool playing_ = false;        // a level is on
  bool askedForVideo_ = false;  // a revive video is on its way
  engine::ComponentId controller_;
  LevelRecord current_;
  double levelStart_ = 0;
  engine::Ref<game::ZombieAiController> target_;
  double reactUntil_ = 0;
  bool pressed_ = false;  // the bot's finger is on the screen
  float lastVehicleHealth_ = -1;
  OnFootBot onFoot_;  // plays the levels played on foot
};

}  // namespace app
