#include "app/bot_bow.h"

#include "app/bot_onfoot.h"
#include "game/weapons/bows.h"

namespace app {

bool drawBowBeforeShooting(const game::Firearm* gun, bool& aim, bool& mayFire) {
  const auto* b = dynamic_cast<const game::bow*>(gun);
  if (!b) return false;
  aim = !b->isreloading();
  mayFire = b->canfire();
  return true;
}

bool arrowFigures(const game::Firearm* gun, OnFootRecord& record) {
  const auto* launcher = dynamic_cast<const game::ArrowLauncher*>(gun);
  if (!launcher) return false;
  record.shotsFired = launcher->shotsFired();
  record.hits = launcher->targetedHits();
  return true;
}

}  // namespace app
