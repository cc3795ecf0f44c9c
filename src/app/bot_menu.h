// The bot in the main menu: between levels it plays the menu as a sensible player does, through
// the input layer only (taps on the buttons it can see, swipes on the gun strip): it collects
// the time reward, buys the next gun it can afford, spends the coins it can spare on upgrades of
// its best gun (and of the time reward), follows the tutorial stages, and starts the level.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/handle.h"
#include "engine/scene/world.h"

namespace engine {
class Button;
}

namespace game {
class MainMenuController;
class GunSpecifications;
}  // namespace game

namespace app {

/// What the bot did in one visit of the menu.
struct MenuVisit {
  int32_t storedLevel = 0;          // the level the visit leads to (zero-based)
  std::string stage;                // the tutorial stage shown: "play", "upgrade", "try gun" or ""
  int32_t opening = 0;              // coins when the bot began the visit (after any coin video)
  int32_t collected = 0;            // time reward coins collected
  std::vector<std::string> bought;  // guns bought
  std::vector<std::string> upgrades;  // "Revolver power 1", "time reward 2": the new levels
  int32_t spent = 0;                  // the prices of what it bought and upgraded
  std::string played;                 // the gun the level starts with
  int32_t balance = 0;                // coins when the level starts
};

class MenuBot {
 public:
  /// Most visits recorded one by one (a run of any length keeps the bot's memory bounded).
  static constexpr size_t kMaxVisits = 10000;
  /// Frames the bot waits for the strip to centre the gun a swipe moved to.
  static constexpr int kSwipeSettleFrames = 90;
  /// Real seconds on the menu after which the bot gives up (nothing it can press).
  static constexpr double kStuckSeconds = 30;

  /// One frame of the menu (from the bot's afterUpdate): a visit starts with each new menu and
  /// is recorded when the bot presses play (or the tutorial's try-this-gun button).
  void step(engine::World& world, game::MainMenuController& menu);
  /// True when the last visit found nothing to press for kStuckSeconds.
  bool stuck() const { return stuck_; }
  const std::vector<MenuVisit>& visits() const { return visits_; }
  /// The visits as the run's report lists them.
  nlohmann::json visitsJson() const;

 private:
  enum class Phase { Arrive, Collect, Buy, Upgrade, Play, Leaving };
  bool act(engine::World& world, game::MainMenuController& menu);
  bool collect(engine::World& world, game::MainMenuController& menu);
  bool buy(engine::World& world, game::MainMenuController& menu);
  bool upgrade(engine::World& world, game::MainMenuController& menu);
  bool play(engine::World& world, game::MainMenuController& menu);
  /// Swipes the strip one gun towards `gun`; false when it is the selected one already or the
  /// strip is held by a tutorial stage.
  bool moveTowards(engine::World& world, game::MainMenuController& menu, int32_t gun);
  void tap(engine::World& world, engine::Vec2 at);
  void swipe(engine::World& world, float dx);
  void finishVisit(engine::World& world, game::MainMenuController& menu);

  Phase phase_ = Phase::Arrive;
  MenuVisit visit_;
  engine::ComponentId menuId_;  // the menu of the visit under way
  double arrivedAt_ = 0;
  int waitFrames_ = 0;  // frames to let pass before the next action
  struct Pending {      // pointer events queued one per frame
    bool down;
    bool move;
    engine::Vec2 at;
  };
  std::vector<Pending> pending_;
  bool stuck_ = false;
  std::vector<MenuVisit> visits_;
};

}  // namespace app
