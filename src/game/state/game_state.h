// GameStateHandler (the live state of the level being played) and GameObjectsContainer (the
// gameplay scene's registry of designer-set references). Both are single instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/enemies/death_type.h"
#include "game/state/single_instance.h"

namespace engine {
class Animator;
class Camera;
}  // namespace engine

namespace game {

class LevelController;
class GunSpecifications;

class GameStateHandler final : public engine::Component, public SingleInstance<GameStateHandler> {
  LC_COMPONENT(GameStateHandler)

 public:
  static void describe(engine::ClassBuilder<GameStateHandler>& b);
  void onCreate() override;

  int32_t enemiesToKill = 0;            // kills still needed to win
  int32_t enemiesActiveInTheScene = 0;  // spawned and not yet dead
  int32_t enemiesInstantiatedYet = 0;   // spawned so far in this level
  int32_t totalEnemiesToKill = 0;       // the level's kill target
  bool isReloading = false;
  bool isGamePaused = false;
  bool isLevelCompleted = false;
  bool isLevelFailed = false;
  bool isRevivePanelEnabled = false;
  std::vector<std::string> TargetedTags;  // tags arrows may damage
  DeathType deathType = DeathType::Animation;
};

class GameObjectsContainer final : public engine::Component,
                                   public SingleInstance<GameObjectsContainer> {
  LC_COMPONENT(GameObjectsContainer)

 public:
  static void describe(engine::ClassBuilder<GameObjectsContainer>& b);
  void onCreate() override;

  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::Transform> forceDirectionOnEnemy;
  engine::Ref<engine::Camera> playerCamera;
  engine::Ref<engine::Camera> weaponCamera;
  engine::Ref<LevelController> levelController;
  engine::Ref<engine::Animator> shellAnimation;
  std::vector<engine::Ref<engine::GameObject>> levelsList;  // level templates by level index
  engine::Ref<engine::GameObject> confetyParticleEffect;
  engine::Ref<engine::GameObject> initialSiren;
  std::vector<engine::Ref<engine::GameObject>> bloodHitEffects;
  std::vector<engine::Ref<engine::GameObject>> goreBodyParts;
  std::vector<GunSpecifications*> gunSpecifications;  // by gun index
};

}  // namespace game
