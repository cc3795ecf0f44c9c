// When the bot on foot thinks a reload in a lull is worth it: a gun loaded round by round
// whenever its clip is short, a magazine gun (whose reload throws away what is left) only once
// a third is left, the machine gun at a quarter (its short reload for a small belt); never with
// a full clip or no reserve.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/bot_onfoot.h"
#include "game/weapons/magazine_guns.h"
#include "game/weapons/pump_guns.h"
#include "game/weapons/revolver.h"
#include "game/weapons/sniper.h"
#include "game/weapons/thumper.h"

namespace {

struct ReloadCase {
  const char* gun;
  std::function<std::unique_ptr<game::Firearm>()> make;
  int32_t clip, capacity, reserve;
  bool worth;
};

template <class T>
std::function<std::unique_ptr<game::Firearm>()> make() {
  return [] { return std::make_unique<T>(); };
}

TEST(OnFootBotReloads, OnlyWhenTheReloadIsWorthWhatItCosts) {
  const ReloadCase cases[] = {
      {"revolver one short", make<game::revolver>(), 5, 6, 10, true},
      {"shotgun one short", make<game::shotgun>(), 5, 6, 10, true},
      {"Thumper one short", make<game::Thumper>(), 1, 2, 10, true},
      {"carbine with most left", make<game::genericShooter>(), 25, 30, 90, false},
      {"carbine at a third", make<game::genericShooter>(), 10, 30, 90, true},
      {"sniper with half left", make<game::sniper>(), 4, 8, 40, false},
      {"sniper at two", make<game::sniper>(), 2, 8, 40, true},
      {"machine gun with half left", make<game::machinegun>(), 20, 40, 200, false},
      {"machine gun at a quarter", make<game::machinegun>(), 10, 40, 200, true},
      {"small belt at its short reload", make<game::machinegun>(), 6, 12, 200, true},
      {"full clip", make<game::revolver>(), 6, 6, 10, false},
      {"nothing in reserve", make<game::genericShooter>(), 0, 30, 0, false},
  };
  for (const ReloadCase& c : cases) {
    std::unique_ptr<game::Firearm> gun = c.make();
    gun->currentammo = c.clip;
    gun->clipSize = c.capacity;
    EXPECT_EQ(app::OnFootBot::worthReloadingInALull(*gun, c.reserve), c.worth) << c.gun;
  }
}

}  // namespace
