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

/// For a bow in hand: sets `aim` (hold "Aim" to draw) and `mayFire` (drawn); other weapons
/// leave both as they are. True when the weapon in hand is a bow.
bool drawBowBeforeShooting(const game::Firearm* gun, bool& aim, bool& mayFire);
/// Shots and hits of a weapon that shoots arrows (it has no ray-cast firer); false otherwise.
bool arrowFigures(const game::Firearm* gun, OnFootRecord& record);

}  // namespace app
