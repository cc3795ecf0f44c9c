#include "game/state/game_state.h"

#include "engine/animation/animation.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "game/enemies/death_type_names.h"
#include "game/level/level_controller.h"
#include "game/state/gun_specifications.h"

namespace game {

LC_DEFINE_CLASS(GameStateHandler)
LC_DEFINE_CLASS(GameObjectsContainer)

void GameStateHandler::describe(engine::ClassBuilder<GameStateHandler>& b) {
  using S = GameStateHandler;
  b.field("enemiesToKill", &S::enemiesToKill)
      .atLeast(0)
      .field("enemiesActiveInTheScene", &S::enemiesActiveInTheScene)
      .atLeast(0)
      .field("enemiesInstantiatedYet", &S::enemiesInstantiatedYet)
      .atLeast(0)
      .field("totalEnemiesToKill", &S::totalEnemiesToKill)
      .atLeast(0)
      .field("isReloading", &S::isReloading)
      .field("isGamePaused", &S::isGamePaused)
      .field("isLevelCompleted", &S::isLevelCompleted)
      .field("isLevelFailed", &S::isLevelFailed)
      .field("isRevivePanelEnabled", &S::isRevivePanelEnabled)
      .field("TargetedTags", &S::TargetedTags)
      .field("deathType", &S::deathType);
}

void GameStateHandler::onCreate() { claimInstance(); }

void GameObjectsContainer::describe(engine::ClassBuilder<GameObjectsContainer>& b) {
  using S = GameObjectsContainer;
  b.field("player", &S::player)
      .field("forceDirectionOnEnemy", &S::forceDirectionOnEnemy)
      .field("playerCamera", &S::playerCamera)
      .field("weaponCamera", &S::weaponCamera)
      .field("levelController", &S::levelController)
      .field("shellAnimation", &S::shellAnimation)
      .field("levelsList", &S::levelsList)
      .field("gunSpecifications", &S::gunSpecifications)
      .field("confetyParticleEffect", &S::confetyParticleEffect)
      .field("initialSiren", &S::initialSiren)
      .field("bloodHitEffects", &S::bloodHitEffects)
      .field("goreBodyParts", &S::goreBodyParts);
}

void GameObjectsContainer::onCreate() { claimInstance(); }

}  // namespace game
