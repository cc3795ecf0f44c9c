// The bot: plays the game headless (or as a demo in the window). In the menu it presses play;
// in a level it damages the nearest enemy through the weapons' hit path at the selected gun's
// power and fire rate, accepts or declines revives, takes the reward and records every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/handle.h"
#include "engine/scene/world.h"

namespace app {

struct BotOptions {
  int levels = 1;             // levels to play before asking the game to quit
  bool acceptRevive = true;   // watch the video to revive, or decline and fail
  float range = 80;           // metres within which it shoots
};

/// What the bot saw of one level.
struct LevelRecord {
  int32_t storedLevel = 0;
  std::string environment;
  std::string outcome;  // "won" or "lost"
  int32_t kills = 0;
  int32_t reward = 0;
  int32_t revives = 0;
  float vehicleDamage = 0;  // health the player's vehicle lost
  double gameSeconds = 0;
};

class Bot final : public engine::Subsystem {
 public:
  explicit Bot(BotOptions options) : options_(options) {}
  void afterUpdate(engine::World& world) override;

  bool finished() const { return finished_; }
  const std::vector<LevelRecord>& levels() const { return records_; }

 private:
  void inMenu(engine::World& world);
  void inLevel(engine::World& world);
  void shoot(engine::World& world);
  void handlePanels(engine::World& world);

  BotOptions options_;
  std::vector<LevelRecord> records_;
  bool finished_ = false;
  bool playing_ = false;        // a level is on
  bool askedForVideo_ = false;  // a revive video is on its way
  engine::ComponentId controller_;
  LevelRecord current_;
  double levelStart_ = 0;
  double menuSince_ = -1;
  double lastShot_ = -1e9;
  float lastVehicleHealth_ = -1;
};

}  // namespace app
