// GameStateHandler (the live state of the level being played) and GameObjectsContainer (the
// gameplay scene's registry of designer-set references). Both are single instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/death_type.h"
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

  // The level's rules state. Only these operations change it: the level controller starts the
  // level and counts spawns, the game controller counts deaths and wins, the HUD fails and
  // pauses, the player's vehicle (or body) raises the revive flag, the guns their reloads.

  /// Level start: the kill target is both the kills still needed and the level's total.
  void startLevel(int32_t killTarget);
  /// One more enemy spawned: counted as spawned so far and as alive.
  void enemySpawned();
  /// One enemy died: one kill fewer needed, one enemy fewer alive (both may go below 0).
  void enemyDied();
  void markCompleted() { isLevelCompleted_ = true; }
  void markFailed() { isLevelFailed_ = true; }
  void setRevivePanelEnabled(bool on) { isRevivePanelEnabled_ = on; }
  void setGamePaused(bool paused) { isGamePaused_ = paused; }
  void setReloading(bool reloading) { isReloading_ = reloading; }
  /// The weapon in hand's death type, written when a weapon is enabled.
  void setDeathType(DeathType type) { deathType_ = type; }

  int32_t enemiesToKill() const { return enemiesToKill_; }
  int32_t enemiesActiveInTheScene() const { return enemiesActiveInTheScene_; }
  int32_t enemiesInstantiatedYet() const { return enemiesInstantiatedYet_; }
  int32_t totalEnemiesToKill() const { return totalEnemiesToKill_; }
  /// Kills so far: the kill target less the kills still needed (saturating).
  int32_t kills() const;
  bool isReloading() const { return isReloading_; }
  bool isGamePaused() const { return isGamePaused_; }
  bool isLevelCompleted() const { return isLevelCompleted_; }
  bool isLevelFailed() const { return isLevelFailed_; }
  /// Completed or failed: the guns stop firing.
  bool isLevelOver() const { return isLevelCompleted_ || isLevelFailed_; }
  bool isRevivePanelEnabled() const { return isRevivePanelEnabled_; }
  DeathType deathType() const { return deathType_; }

  std::vector<std::string> TargetedTags;  // designer data: tags arrows may damage

 private:
  int32_t enemiesToKill_ = 0;            // kills still needed to win
  int32_t enemiesActiveInTheScene_ = 0;  // spawned and not yet dead
  int32_t enemiesInstantiatedYet_ = 0;   // spawned so far in this level
  int32_t totalEnemiesToKill_ = 0;       // the level's kill target
  bool isReloading_ = false;
  bool isGamePaused_ = false;
  bool isLevelCompleted_ = false;
  bool isLevelFailed_ = false;
  bool isRevivePanelEnabled_ = false;
  DeathType deathType_ = DeathType::Animation;
};

class GameObjectsContainer final : public engine::Component,
                                   public SingleInstance<GameObjectsContainer> {
  LC_COMPONENT(GameObjectsContainer)

 public:
  static void describe(engine::ClassBuilder<GameObjectsContainer>& b);
  void onCreate() override;

  /// The registry's player and player camera, or nullptr (no registry, or not set).
  static engine::GameObject* Player(engine::World& world);
  static engine::Camera* PlayerCamera(engine::World& world);

  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::Transform> forceDirectionOnEnemy;
  engine::Ref<engine::Camera> playerCamera;
  engine::Ref<engine::Camera> weaponCamera;
  engine::Ref<LevelController> levelController;  // set by code (the game and level controllers)
  engine::Ref<engine::Animator> shellAnimation;
  std::vector<engine::Ref<engine::GameObject>> levelsList;  // level templates by level index
  engine::Ref<engine::GameObject> confetyParticleEffect;
  engine::Ref<engine::GameObject> initialSiren;
  std::vector<engine::Ref<engine::GameObject>> bloodHitEffects;
  std::vector<engine::Ref<engine::GameObject>> goreBodyParts;
  std::vector<GunSpecifications*> gunSpecifications;  // by gun index
  // The two player rigs and their HUD parts: the level's template says which one plays.
  engine::Ref<engine::GameObject> vehicleRig;
  engine::Ref<engine::GameObject> onFootRig;
  engine::Ref<engine::GameObject> vehicleControls;
  engine::Ref<engine::GameObject> onFootControls;
  /// The on-foot weapon inventory (set by code when it is created; absent on the vehicle).
  engine::Ref<engine::Component> weaponSlectorController;
};

}  // namespace game
