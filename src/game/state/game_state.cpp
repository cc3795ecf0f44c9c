/*
 * Keeps the running counts of a level and hands out the scene's shared objects. startLevel sets
 * the target, enemySpawned and enemyDied move the counters, and kills() is derived from them, not
 * stored. Both components claim their single instance in onCreate, and the static getters of
 * GameObjectsContainer go through that instance.
 */
#include "game/state/game_state.h"

#include "engine/animation/animation.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "game/state/death_type_names.h"
#include "game/state/gun_specifications.h"

namespace game {

LC_DEFINE_CLASS(GameStateHandler)
LC_DEFINE_CLASS(GameObjectsContainer)

void GameStateHandler::describe(engine::ClassBuilder<GameStateHandler>& b) {
  using S = GameStateHandler;
  // The lower bounds apply to the described fields only; the operations below do not enforce them,
  // and enemyDied can take two of these counters under 0.
  b.field("enemiesToKill", &S::enemiesToKill_)
      .atLeast(0)
      .field("enemiesActiveInTheScene", &S::enemiesActiveInTheScene_)
      .atLeast(0)
      .field("enemiesInstantiatedYet", &S::enemiesInstantiatedYet_)
      .atLeast(0)
      .field("totalEnemiesToKill", &S::totalEnemiesToKill_)
      .atLeast(0)
      .field("isReloading", &S::isReloading_)
      .field("isGamePaused", &S::isGamePaused_)
      .field("isLevelCompleted", &S::isLevelCompleted_)
      .field("isLevelFailed", &S::isLevelFailed_)
      .field("isRevivePanelEnabled", &S::isRevivePanelEnabled_)
      .field("TargetedTags", &S::TargetedTags)
      .field("deathType", &S::deathType_);
}

void GameStateHandler::onCreate() { claimInstance(); }

void GameStateHandler::startLevel(int32_t killTarget) {
  // Setting both to the same value makes kills() start at 0. The spawn counters and the flags are
  // left as they are, so a second call does not reset the whole level.
  enemiesToKill_ = killTarget;
  totalEnemiesToKill_ = killTarget;
}

void GameStateHandler::enemySpawned() {
  enemiesInstantiatedYet_ = engine::saturatingAdd(enemiesInstantiatedYet_, 1);
  enemiesActiveInTheScene_ = engine::saturatingAdd(enemiesActiveInTheScene_, 1);
}

void GameStateHandler::enemyDied() {
  // No floor at 0, which keeps kills() exact past the target: with a target of 5 and 7 deaths this
  // reaches -2, and kills() gives 5 - (-2) = 7. enemiesInstantiatedYet_ is not touched, as it
  // counts spawns and not survivors.
  enemiesToKill_ = engine::saturatingSub(enemiesToKill_, 1);
  enemiesActiveInTheScene_ = engine::saturatingSub(enemiesActiveInTheScene_, 1);
}

int32_t GameStateHandler::kills() const {
  return engine::saturatingSub(totalEnemiesToKill_, enemiesToKill_);
}

void GameObjectsContainer::describe(engine::ClassBuilder<GameObjectsContainer>& b) {
  using S = GameObjectsContainer;
  // levelController and weaponSlectorController are not listed, because code fills them at run
  // time.
  b.field("player", &S::player)
      .field("forceDirectionOnEnemy", &S::forceDirectionOnEnemy)
      .field("playerCamera", &S::playerCamera)
      .field("weaponCamera", &S::weaponCamera)
      .field("shellAnimation", &S::shellAnimation)
      .field("levelsList", &S::levelsList)
      .field("gunSpecifications", &S::gunSpecifications)
      .field("confetyParticleEffect", &S::confetyParticleEffect)
      .field("initialSiren", &S::initialSiren)
      .field("bloodHitEffects", &S::bloodHitEffects)
      .field("goreBodyParts", &S::goreBodyParts)
      .field("vehicleRig", &S::vehicleRig)
      .field("onFootRig", &S::onFootRig)
      .field("vehicleControls", &S::vehicleControls)
      .field("onFootControls", &S::onFootControls);
}

void GameObjectsContainer::onCreate() { claimInstance(); }

engine::GameObject* GameObjectsContainer::Player(engine::World& world) {
  // Looked up afresh on each call, so a change of registry or player shows at once; callers must
  // handle nullptr.
  const GameObjectsContainer* registry = Instance(world);
  return registry ? registry->player.get() : nullptr;
}

engine::Camera* GameObjectsContainer::PlayerCamera(engine::World& world) {
  const GameObjectsContainer* registry = Instance(world);
  return registry ? registry->playerCamera.get() : nullptr;
}

}  // namespace game
