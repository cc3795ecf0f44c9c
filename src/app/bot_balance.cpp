// What the bot measures for the balance of the levels beyond winning and losing: how long an
// enemy stood striking the convoy from where the gunner's view cannot turn or the guns cannot
// reach (a level must never leave the player with nothing to be done).
#include "app/bot.h"
#include "engine/render/render.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/reach_check.h"
#include "game/state/game_state.h"

namespace app {

namespace {

// The guns' range the bot assumes (the vehicle's guns reach 100 m).
constexpr float kGunRange = 100;
// The middle of a ground enemy's body, where a gun aims.
constexpr float kAimHeight = 0.9f;

}  // namespace

void Bot::watchReach(engine::World& world) {
  engine::Camera* cam = game::GameObjectsContainer::PlayerCamera(world);
  if (!cam || !cam->transform().parent()) return;
  const game::GunnerSeat seat{cam->transform().position(), cam->transform().parent()->rotation(),
                              kGunRange};
  world.findObjectsOfType(zombies_);
  for (game::ZombieAiController* z : zombies_) {
    if (!z->isAlvie() || !z->targetToFollow) continue;
    if (z->GetRemainingDistance() > z->stopingDistance) continue;  // not striking yet
    const engine::Vec3 at = z->transform().position() + engine::Vec3(0, kAimHeight, 0);
    if (game::outOfReach(seat, at)) {
      current_.outOfReachSeconds += world.time().deltaTime();
      return;  // a frame counts once however many stand there
    }
  }
}

}  // namespace app
