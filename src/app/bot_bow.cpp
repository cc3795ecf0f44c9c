/*
 * Recognises bows and arrow launchers by dynamic_cast and derives the bot's aiming, hit figures
 * and burst pause from them; a null gun simply matches neither.
 */
#include "app/bot_bow.h"

#include "app/bot_onfoot.h"
#include "game/weapons/bows.h"

namespace app {

bool drawBowBeforeShooting(const game::Firearm* gun, bool& aim) {
  const auto* b = dynamic_cast<const game::bow*>(gun);
  if (!b) return false;
  aim = !b->isreloading();
  return true;
}

bool arrowFigures(const game::Firearm* gun, OnFootRecord& record) {
  const auto* launcher = dynamic_cast<const game::ArrowLauncher*>(gun);
  if (!launcher) return false;
  record.shotsFired = launcher->shotsFired();
  record.hits = launcher->targetedHits();
  return true;
}

float arrowDamage(const game::Firearm* gun) {
  return dynamic_cast<const game::ArrowLauncher*>(gun) ? gun->weaponSpecs.damage : 0;
}

bool reloadsEveryShot(const game::Firearm& gun) { return gun.clipSize <= 1; }

// With base 0.5 s and a reload of 1.2 s, a bow that is a launcher gets 2.7 s and another
// single-arrow launcher 1.7 s; other single-round guns get twice the base.
double burstSeconds(const game::Firearm& gun, double base) {
  if (!reloadsEveryShot(gun)) return base;
  const auto* launcher = dynamic_cast<const game::ArrowLauncher*>(&gun);
  const double reload = launcher ? launcher->reloadSeconds() : base;
  return base + reload + (dynamic_cast<const game::bow*>(&gun) ? 1.0 : 0.0);
}

}  // namespace app
