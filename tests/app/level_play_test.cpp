// The shipped content played headless: zombies cross the environment on its
// navigation mesh and strike the player's vehicle; the level counts its kills
// and can be won through the hit path.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/navigation/navigation.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/hit.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/reach_check.h"
#include "game/register.h"
#include "game/state/game_state.h"
#include "support/shipped_content_fixture.h"

namespace {

class ShippedLevel : public testing_support::ShippedContentFixture {
 protected:
  ShippedLevel() {
    EXPECT_TRUE(world->scenes().loadScene("GamePlay"));
    frames(2);
  }
  game::HealthManager& vehicle() {
    return *game::GameObjectsContainer::Instance(*world)
                ->player->getComponent<game::HealthManager>();
  }
};

TEST_F(ShippedLevel, ZombiesWalkTheMeshToTheVehicleAndStrikeIt) {
  EXPECT_TRUE(library->errors().empty()) << library->errors().front().text();
  // The guns hold fire, so the horde of the first level comes all the way.
  for (game::Gun* gun : world->findObjectsOfType<game::Gun>()) gun->setEnabled(false);
  advance(12.0f);
  const auto zombies = world->findObjectsOfType<game::ZombieAiController>();
  ASSERT_FALSE(zombies.empty());
  int onMesh = 0;
  for (auto* z : zombies)
    if (z->navMeshAgent() && z->navMeshAgent()->isOnNavMesh()) ++onMesh;
  EXPECT_EQ(onMesh, static_cast<int>(zombies.size()));
  std::vector<engine::Ref<game::ZombieAiController>> early(zombies.begin(), zombies.end());
  const float health = vehicle().health;
  advance(30.0f);
  EXPECT_LT(vehicle().health, health) << "zombies reached the vehicle and struck";
  // The ones already out 30 s ago have caught up with the moving vehicle: they stand by their
  // target behind it, where the gunner's view turns and the gun reaches.
  engine::Camera* view = game::GameObjectsContainer::PlayerCamera(*world);
  ASSERT_NE(view, nullptr);
  const game::GunnerSeat seat{view->transform().position(), view->transform().parent()->rotation(),
                              100};
  for (const auto& z : early)
    if (z && z->targetToFollow) {
      const engine::Vec3 at = z->transform().position();
      EXPECT_LT(glm::distance(at, z->targetToFollow->transform().position()),
                z->stopingDistance + 5.0f)
          << "in the crowd around its target";
      EXPECT_EQ(game::outOfReach(seat, at + engine::Vec3(0, 0.9f, 0)), std::nullopt);
    }
}

TEST_F(ShippedLevel, KillsThroughTheHitPathWinTheLevel) {
  auto* state = game::GameStateHandler::Instance(*world);
  ASSERT_NE(state, nullptr);
  const int target = state->totalEnemiesToKill();
  ASSERT_GT(target, 0);
  for (int i = 0; i < 3000 && !state->isLevelCompleted(); ++i) {
    for (auto* z : world->findObjectsOfType<game::ZombieAiController>())
      if (z->isAlvie()) game::applyHit(z->gameObject(), 1000, z->transform().position());
    frames(1);
  }
  EXPECT_TRUE(state->isLevelCompleted());
  EXPECT_LE(state->enemiesToKill(), 0);
}

TEST_F(ShippedLevel, TheReviveOfferRunsOutInRealTimeAndFailsTheLevel) {
  auto* state = game::GameStateHandler::Instance(*world);
  ASSERT_NE(state, nullptr);
  vehicle().ApplyDamage(vehicle().health + 1);
  frames(2);
  ASSERT_TRUE(state->isRevivePanelEnabled());
  EXPECT_EQ(world->time().timeScale(), 0.0f) << "the game stands still during the offer";
  advance(4.0f);
  EXPECT_FALSE(state->isLevelFailed()) << "the dial is still running";
  advance(2.5f);
  EXPECT_TRUE(state->isLevelFailed()) << "the empty dial declines the revive";
}

}  // namespace
