// The bot's rhythm for the weapons that shoot arrows: the bow must be drawn before it shoots, so
// the bot holds "Aim" while it has a target and is not reloading, and fires only once the draw
// has ended. It reads the weapon's state, as a player watches the bow, and never calls it.
#pragma once

#include <cstdint>

namespace game {
class Firearm;
}

namespace app {

struct OnFootRecord;

/// For a bow in hand: sets `aim` (hold "Aim" to draw while not reloading; the bow may fire once
/// drawn); other weapons leave it as it is. True when the weapon in hand is a bow.
bool drawBowBeforeShooting(const game::Firearm* gun, bool& aim);
/// Shots and hits of a weapon that shoots arrows (it has no ray-cast firer); false otherwise.
bool arrowFigures(const game::Firearm* gun, OnFootRecord& record);
/// The damage of one arrow of a weapon that shoots arrows (its gun's upgraded power); 0 for
/// other weapons.
float arrowDamage(const game::Firearm* gun);
/// A gun that holds one round reloads after every shot: its rate of fire includes the reload.
bool reloadsEveryShot(const game::Firearm& gun);
/// The longest pause between two shots of one burst: `base`, and for a gun that reloads after
/// every shot as much again as its reload and a draw may take.
double burstSeconds(const game::Firearm& gun, double base);

}  // namespace app
