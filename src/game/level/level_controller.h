// LevelController: the root of every level template. Holds the level's definition (kill target,
// environment, start point, ground and aircraft waves, boss) and runs the spawning: two
// independent chains of timed routines, one per kind of wave.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace game {

/// Limits of a level's definition: content is held to them.
inline constexpr int32_t kMaxWaveEnemies = 10000;  // enemies of one wave, and the kill target
inline constexpr size_t kMaxWaves = 100;           // ground waves, and aircraft waves
inline constexpr int32_t kMaxEnemiesAlive = 1000;  // maxEnemiesAtATime (spawning holds to it)

/// One wave of enemies (runtime counters live in the level's own copy).
struct Waves {
  LC_RECORD(Waves)
  static void describe(engine::ClassBuilder<Waves>& b);

  std::vector<engine::Ref<engine::GameObject>> enemiesPrefabs;  // one chosen at random per spawn
  std::vector<engine::Ref<engine::Transform>> pointsToInstantiateGroundEnemies;  // lanes
  int32_t laneIndexForGround = 0;  // next lane of a ground wave
  int32_t enemiesCountForThisWave = 1;
  float waitTimeBtwEnemies = 1;       // before each spawn (the first included) and retries
  float waitTimeBeforeNextWave = 10;  // from this wave's start to the next one's
  int32_t enemiesInstantiatedCount = 0;
  engine::Ref<engine::Transform> targetPositionForThisWave;
  float stopingDistance = 2;
};

class LevelController final : public engine::Component {
  LC_COMPONENT(LevelController)

 public:
  enum class EnvironmentType : int32_t { Env_1 = 0, Env_2 = 1, Env_3 = 2, Env_4 = 3 };
  enum class SpawnType : int32_t { Loop = 0, Random = 1 };
  /// Which of the gameplay scene's player rigs plays the level.
  enum class PlayerRig : int32_t { Vehicle = 0, OnFoot = 1 };

  static void describe(engine::ClassBuilder<LevelController>& b);
  void onCreate() override;
  void onStart() override;

  /// Places the player's rig at the start point again.
  void ResetPositions();
  engine::Routine SpawnEnemyWave(float waitTime);
  engine::Routine SpawnPlaneEnemyWave(float waitTime);
  engine::Routine SpawnEnemy(float waitTime, int32_t enemiesWaveIndex);
  engine::Routine SpawnPlaneEnemy(float waitTime, int32_t planeEnemiesWaveIndex);
  void LoopInstantiationLaneForGroundEnemies(int32_t enemiesWaveIndex);
  void LoopInstantiationLaneForPlane();
  /// Lane choices by chance; the spawner itself always goes through the lanes in order.
  void RandomInstantiationType(int32_t enemiesWaveIndex);
  void RandomInstantiationTypeForPlane();

  /// The template's spawn capacity: enemies all waves spawn together (content checks use it).
  int64_t totalSpawnCount() const;

  /// Seconds after level start at which the player is placed once more.
  static constexpr float kResetPositionsAgainSeconds = 0.5f;

  engine::Ref<engine::Transform> playerPositionToSet;
  int32_t enemiesToKill = 10;
  EnvironmentType environmentType = EnvironmentType::Env_1;
  SpawnType spawnType = SpawnType::Loop;  // carried by the level; spawning does not read it
  float enemiesHealthMultiplyer = 1;
  float bossHealth = 500;
  float startingEnemyWaveWaitTime = 2;
  std::vector<Waves> enemiesWaves;
  int32_t enemiesWaveIndex = 0;
  int32_t maxEnemiesAtATime = 10;
  float startingPlaneWaveWaitTime = 10;
  std::vector<Waves> planeEnemiesWaves;
  std::vector<engine::Ref<engine::Transform>> pointsToInstantiatePlaneEnemies;
  int32_t planeEnemiesWaveIndex = 0;
  bool isBossInThisLevel = false;
  engine::Ref<engine::GameObject> boss;
  int32_t laneIndexForPlane = 0;
  engine::Ref<engine::GameObject> enemyInstantiated;
  PlayerRig playerRig = PlayerRig::Vehicle;

 private:
  /// Ground waves (lanes of their own, a target) and aircraft waves (the level's points).
  enum class WaveKind { Ground, Aircraft };

  engine::Routine ResetPositionsLater();
  void activateWarning();
  bool isBossTurn() const;
  std::vector<Waves>& waves(WaveKind kind);
  const std::vector<engine::Ref<engine::Transform>>& spawnPoints(WaveKind kind,
                                                                 const Waves& w) const;
  engine::Routine spawnWaveChain(WaveKind kind, float waitTime);
  engine::Routine spawnStep(WaveKind kind, float waitTime, int32_t i);
  engine::GameObject* spawnOne(WaveKind kind, Waves& w);
  void prepareSpawned(WaveKind kind, engine::GameObject& clone, const Waves& w, bool bossTurn);
  bool checkWave(const Waves& w, WaveKind kind, int32_t index);
  bool roomForAnother() const;
  float healthMultiplier() const;
};

}  // namespace game
