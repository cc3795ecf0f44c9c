// The ads in a run of the game: the simulated networks, the probe and the remote configuration
// set up from the command line; the ads part of the report; and what the bot does about ads as
// a player would: it closes full-screen ads by tapping their close button once its countdown
// is over (never skipping a rewarded video), watches the menu's coin video once per visit of
// the menu, and asks for the triple reward's video on the result panels, collecting the plain
// reward when none comes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

#include "app/game_runner.h"
#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace engine {
class Button;
}

namespace app {

struct LevelRecord;

/// Installs the simulated ad networks (seeded from `seed`), the probe's answer and the remote
/// configuration's address for this run. Runs that must repeat (headless, the bot, screenshots
/// or a given seed) get a fixed probe answer unless --ping says otherwise: nothing is sent.
void setUpAds(engine::World& world, const RunOptions& options, uint32_t seed);

/// What the ads did: the fill asked for, the probe, each placement's shown network and the
/// rewards granted. The same for two runs of one seed.
nlohmann::json adsReportJson(engine::World& world, const RunOptions& options);

class BotAds {
 public:
  /// True while a full-screen ad is up: it waits for the countdown, then taps the close button.
  bool handleFullScreen(engine::World& world);
  /// On a result panel: asks for the triple reward's video once; true while that video (or the
  /// triple payout) is on its way, false when the plain reward is to be collected.
  bool onResultPanel(engine::World& world, engine::Button* triple);
  /// The level is over: its reward counts three times when the video paid.
  void settle(engine::World& world, LevelRecord& record) const;
  /// In the menu: asks for the coin video once per visit; true while that video is on its way.
  bool inMenu(engine::World& world);
  /// A new level begins (the menu is left).
  void newLevel();

 private:
  static constexpr double kReactionSeconds = 0.4;  // before tapping a close button
  static constexpr int kFingerId = 11;             // the bot's finger for ads
  double buttonSeenAt_ = -1;
  bool fingerDown_ = false;
  engine::Vec2 lastTap_{0, 0};
  bool tripled(engine::World& world) const;
  bool askedTriple_ = false;
  bool askedMenuVideo_ = false;
  size_t rewardsBefore_ = 0;
};

}  // namespace app
