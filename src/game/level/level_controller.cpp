#include "game/level/level_controller.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/state/game_state.h"

LC_ENUM_NAMES(game::LevelController::EnvironmentType, {"Env_1", 0}, {"Env_2", 1}, {"Env_3", 2},
              {"Env_4", 3})
LC_ENUM_NAMES(game::LevelController::SpawnType, {"Loop", 0}, {"Random", 1})

namespace game {

LC_DEFINE_CLASS(LevelController)

void Waves::describe(engine::ClassBuilder<Waves>& b) {
  b.field("enemiesPrefabs", &Waves::enemiesPrefabs)
      .maxCount(64)
      .field("pointsToInstantiateGroundEnemies", &Waves::pointsToInstantiateGroundEnemies)
      .maxCount(64)
      .field("laneIndexForGround", &Waves::laneIndexForGround)
      .atLeast(0)
      .field("enemiesCountForThisWave", &Waves::enemiesCountForThisWave)
      .range(1, kMaxWaveEnemies)
      .field("waitTimeBtwEnemies", &Waves::waitTimeBtwEnemies)
      .positive()
      .atMost(3600)
      .field("waitTimeBeforeNextWave", &Waves::waitTimeBeforeNextWave)
      .positive()
      .atMost(3600)
      .field("enemiesInstantiatedCount", &Waves::enemiesInstantiatedCount)
      .atLeast(0)
      .field("targetPositionForThisWave", &Waves::targetPositionForThisWave)
      .field("stopingDistance", &Waves::stopingDistance)
      .atLeast(0);
}

void LevelController::describe(engine::ClassBuilder<LevelController>& b) {
  using L = LevelController;
  b.field("playerPositionToSet", &L::playerPositionToSet)
      .field("enemiesToKill", &L::enemiesToKill)
      .range(1, kMaxWaveEnemies)
      .field("environmentType", &L::environmentType)
      .field("spawnType", &L::spawnType)
      .field("enemiesHealthMultiplyer", &L::enemiesHealthMultiplyer)
      .positive()
      .atMost(1000)
      .field("bossHealth", &L::bossHealth)
      .positive()
      .atMost(1e9)
      .field("startingEnemyWaveWaitTime", &L::startingEnemyWaveWaitTime)
      .range(0, 3600)
      .field("enemiesWaves", &L::enemiesWaves)
      .maxCount(kMaxWaves)
      .field("enemiesWaveIndex", &L::enemiesWaveIndex)
      .atLeast(0)
      .field("maxEnemiesAtATime", &L::maxEnemiesAtATime)
      .range(1, kMaxEnemiesAlive)
      .field("startingPlaneWaveWaitTime", &L::startingPlaneWaveWaitTime)
      .range(0, 3600)
      .field("planeEnemiesWaves", &L::planeEnemiesWaves)
      .maxCount(kMaxWaves)
      .field("pointsToInstantiatePlaneEnemies", &L::pointsToInstantiatePlaneEnemies)
      .maxCount(64)
      .field("planeEnemiesWaveIndex", &L::planeEnemiesWaveIndex)
      .atLeast(0)
      .field("isBossInThisLevel", &L::isBossInThisLevel)
      .field("boss", &L::boss)
      .field("laneIndexForPlane", &L::laneIndexForPlane)
      .atLeast(0)
      .field("enemyInstantiated", &L::enemyInstantiated)
      .method("ResetPositions", &L::ResetPositions)
      .method("LoopInstantiationLaneForPlane", &L::LoopInstantiationLaneForPlane)
      .method("RandomInstantiationTypeForPlane", &L::RandomInstantiationTypeForPlane);
}

void LevelController::onCreate() {
  if (auto* registry = GameObjectsContainer::Instance(world())) registry->levelController = this;
}

void LevelController::onStart() {
  ResetPositions();
  startRoutine(ResetPositionsLater());
  if (auto* state = GameStateHandler::Instance(world())) {
    state->enemiesToKill = enemiesToKill;
    state->totalEnemiesToKill = enemiesToKill;
  }
  startRoutine(SpawnEnemyWave(startingEnemyWaveWaitTime));
  startRoutine(SpawnPlaneEnemyWave(startingPlaneWaveWaitTime));
  if (auto* sound = SoundManager::Instance(world())) sound->PlayLeveStartSound();
}

void LevelController::ResetPositions() {
  auto* registry = GameObjectsContainer::Instance(world());
  engine::GameObject* player = registry ? registry->player.get() : nullptr;
  engine::Transform* start = playerPositionToSet.get();
  if (!player || !start) return;
  // The rig is the player's parent; a player without one is placed itself.
  engine::Transform& rig =
      player->transform().parent() ? *player->transform().parent() : player->transform();
  rig.setPositionAndRotation(start->position(), start->rotation());
}

engine::Routine LevelController::ResetPositionsLater() {
  co_await engine::waitSeconds(0.5f);
  ResetPositions();
}

void LevelController::countSpawn() {
  if (auto* state = GameStateHandler::Instance(world())) {
    state->enemiesInstantiatedYet = engine::saturatingAdd(state->enemiesInstantiatedYet, 1);
    state->enemiesActiveInTheScene = engine::saturatingAdd(state->enemiesActiveInTheScene, 1);
  }
}

bool LevelController::roomForAnother() const {
  // Values set from code are held to the content limits: enemies alive stay bounded.
  const auto* state = GameStateHandler::Instance(world());
  return !state || state->enemiesActiveInTheScene < std::min(maxEnemiesAtATime, kMaxEnemiesAlive);
}

float LevelController::healthMultiplier() const {
  // NaN or a negative multiplier would make enemies that never die.
  const float m = enemiesHealthMultiplyer;
  return std::isfinite(m) && m > 0 ? m : 1.0f;
}

void LevelController::activateWarning() {
  if (auto* ui = UiController::Instance(world()))
    if (engine::GameObject* w = ui->warningNotifier.get()) w->setActive(true);
}

engine::Routine LevelController::SpawnEnemyWave(float waitTime) {
  co_await engine::waitSeconds(waitTime);
  activateWarning();
  if (enemiesWaveIndex >= 0 && enemiesWaveIndex < static_cast<int32_t>(enemiesWaves.size())) {
    const Waves& w = enemiesWaves[static_cast<size_t>(enemiesWaveIndex)];
    startRoutine(SpawnEnemy(w.waitTimeBtwEnemies, enemiesWaveIndex));
    startRoutine(SpawnEnemyWave(w.waitTimeBeforeNextWave));
    ++enemiesWaveIndex;
  }
}

engine::Routine LevelController::SpawnPlaneEnemyWave(float waitTime) {
  co_await engine::waitSeconds(waitTime);
  if (planeEnemiesWaveIndex >= 0 &&
      planeEnemiesWaveIndex < static_cast<int32_t>(planeEnemiesWaves.size())) {
    const Waves& w = planeEnemiesWaves[static_cast<size_t>(planeEnemiesWaveIndex)];
    startRoutine(SpawnPlaneEnemy(w.waitTimeBtwEnemies, planeEnemiesWaveIndex));
    startRoutine(SpawnPlaneEnemyWave(w.waitTimeBeforeNextWave));
    ++planeEnemiesWaveIndex;
  }
}

bool LevelController::isBossTurn() const {
  const auto* state = GameStateHandler::Instance(world());
  return isBossInThisLevel && state && boss &&
         int64_t{state->totalEnemiesToKill} == int64_t{state->enemiesInstantiatedYet} + 1;
}

bool LevelController::checkWave(const Waves& w, bool ground, int32_t index) {
  // A wave the spawner cannot use ends with a clear message instead of failing every step.
  const auto& points =
      ground ? w.pointsToInstantiateGroundEnemies : pointsToInstantiatePlaneEnemies;
  const char* what = w.enemiesPrefabs.empty() ? "no enemy templates"
                     : points.empty()         ? "no spawn points"
                                              : nullptr;
  if (!what) return true;
  world().log().error(fmt::format("level \"{}\": {} wave {} has {}; it spawns nothing",
                                  gameObject().name(), ground ? "ground" : "aircraft", index,
                                  what));
  return false;
}

namespace {
engine::Transform* pointAt(const std::vector<engine::Ref<engine::Transform>>& points, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(points.size())) return nullptr;
  return points[static_cast<size_t>(i)].get();
}
}  // namespace

engine::GameObject* LevelController::spawnGround(Waves& w) {
  const engine::Transform* lane = pointAt(w.pointsToInstantiateGroundEnemies, w.laneIndexForGround);
  engine::GameObject* target =
      w.targetPositionForThisWave ? &w.targetPositionForThisWave->gameObject() : nullptr;
  engine::GameObject* clone = nullptr;
  if (isBossTurn()) {
    const int32_t middle = static_cast<int32_t>(w.pointsToInstantiateGroundEnemies.size()) / 2;
    const engine::Transform* at = pointAt(w.pointsToInstantiateGroundEnemies, middle);
    clone = world().instantiate(*boss, at ? at->position() : engine::Vec3(0),
                                boss->transform().rotation());
    countSpawn();
    activateWarning();
    if (auto* z = clone ? clone->getComponentInChildren<ZombieAiController>() : nullptr) {
      z->targetToFollow = target;
      z->maxHealth = z->health = bossHealth;
    }
    return clone;
  }
  const int32_t pick = world().random().range(0, static_cast<int32_t>(w.enemiesPrefabs.size()));
  engine::GameObject* prefab = w.enemiesPrefabs[static_cast<size_t>(pick)].get();
  if (!prefab) return nullptr;
  clone = world().instantiate(*prefab, lane ? lane->position() : engine::Vec3(0),
                              prefab->transform().rotation());
  countSpawn();
  if (auto* z = clone ? clone->getComponentInChildren<ZombieAiController>() : nullptr) {
    z->targetToFollow = target;
    z->stopingDistance = w.stopingDistance;
    z->maxHealth = z->health = z->health * healthMultiplier();
  }
  return clone;
}

engine::Routine LevelController::SpawnEnemy(float waitTime, int32_t i) {
  co_await engine::waitSeconds(waitTime);
  if (i < 0 || i >= static_cast<int32_t>(enemiesWaves.size())) co_return;
  Waves& w = enemiesWaves[static_cast<size_t>(i)];
  if (roomForAnother()) {
    if (w.enemiesInstantiatedCount >= w.enemiesCountForThisWave) co_return;
    if (!checkWave(w, true, i)) co_return;
    // The spawner reseeds the shared generator from the clock's milliseconds.
    world().random().initState(static_cast<uint32_t>(world().time().clock().now().millisecond));
    enemyInstantiated = spawnGround(w);
    LoopInstantiationLaneForGroundEnemies(i);
    ++w.enemiesInstantiatedCount;
  }
  startRoutine(SpawnEnemy(w.waitTimeBtwEnemies, i));
}

engine::GameObject* LevelController::spawnPlane(Waves& w) {
  engine::GameObject* clone = nullptr;
  if (isBossTurn()) {
    const int32_t middle = static_cast<int32_t>(pointsToInstantiatePlaneEnemies.size()) / 2;
    const engine::Transform* at = pointAt(pointsToInstantiatePlaneEnemies, middle);
    clone = world().instantiate(*boss, at ? at->position() : engine::Vec3(0),
                                boss->transform().rotation());
    countSpawn();
    activateWarning();
    if (auto* h = clone ? clone->getComponent<HealthManager>() : nullptr)
      h->maxHealth = h->health = bossHealth;
    return clone;
  }
  const int32_t pick = world().random().range(0, static_cast<int32_t>(w.enemiesPrefabs.size()));
  engine::GameObject* prefab = w.enemiesPrefabs[static_cast<size_t>(pick)].get();
  if (!prefab) return nullptr;
  const engine::Transform* lane = pointAt(pointsToInstantiatePlaneEnemies, laneIndexForPlane);
  clone = world().instantiate(*prefab, lane ? lane->position() : engine::Vec3(0),
                              prefab->transform().rotation());
  countSpawn();
  if (!clone) return nullptr;
  if (auto* h = clone->getComponent<HealthManager>())
    h->maxHealth = h->health = h->health * healthMultiplier();
  if (auto* z = clone->getComponent<ZombieAiController>()) z->stopingDistance = w.stopingDistance;
  return clone;
}

engine::Routine LevelController::SpawnPlaneEnemy(float waitTime, int32_t j) {
  co_await engine::waitSeconds(waitTime);
  if (j < 0 || j >= static_cast<int32_t>(planeEnemiesWaves.size())) co_return;
  Waves& w = planeEnemiesWaves[static_cast<size_t>(j)];
  if (roomForAnother()) {
    if (w.enemiesInstantiatedCount >= w.enemiesCountForThisWave) co_return;
    if (!checkWave(w, false, j)) co_return;
    enemyInstantiated = spawnPlane(w);
    LoopInstantiationLaneForPlane();
    ++w.enemiesInstantiatedCount;
  }
  startRoutine(SpawnPlaneEnemy(w.waitTimeBtwEnemies, j));
}

void LevelController::LoopInstantiationLaneForGroundEnemies(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(enemiesWaves.size())) return;
  Waves& w = enemiesWaves[static_cast<size_t>(i)];
  if (++w.laneIndexForGround >= static_cast<int32_t>(w.pointsToInstantiateGroundEnemies.size()))
    w.laneIndexForGround = 0;
}

void LevelController::LoopInstantiationLaneForPlane() {
  if (++laneIndexForPlane >= static_cast<int32_t>(pointsToInstantiatePlaneEnemies.size()))
    laneIndexForPlane = 0;
}

void LevelController::RandomInstantiationType(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(enemiesWaves.size())) return;
  Waves& w = enemiesWaves[static_cast<size_t>(i)];
  w.laneIndexForGround =
      world().random().range(0, static_cast<int32_t>(w.pointsToInstantiateGroundEnemies.size()));
}

void LevelController::RandomInstantiationTypeForPlane() {
  laneIndexForPlane =
      world().random().range(0, static_cast<int32_t>(pointsToInstantiatePlaneEnemies.size()));
}

int64_t LevelController::totalSpawnCount() const {
  int64_t total = 0;
  for (const Waves& w : enemiesWaves) total += std::max<int32_t>(0, w.enemiesCountForThisWave);
  for (const Waves& w : planeEnemiesWaves) total += std::max<int32_t>(0, w.enemiesCountForThisWave);
  return total;
}

}  // namespace game
