/*
 * Spawns a level's enemies over time and sets them up. On creation the level publishes itself in
 * GameObjectsContainer; on start it places the player, passes the kill target to GameStateHandler
 * and launches one chain of waves for ground enemies and one for aircraft. A chain starts a
 * stepping routine per wave, and both kinds of routine go on by starting themselves again after a
 * wait. Their progress lives in the level's wave indices and in the lane and spawn counters, not
 * in the routines. The two chains meet in GameStateHandler, whose counts decide whether there is
 * room for another enemy and when the boss is due.
 */
#include "game/level/level_controller.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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
LC_ENUM_NAMES(game::LevelController::PlayerRig, {"Vehicle", 0}, {"OnFoot", 1})

namespace game {

LC_DEFINE_CLASS(LevelController)

void Waves::describe(engine::ClassBuilder<Waves>& b) {
  // A limit applies to the field named just before it, so the order of this chain matters. The
  // waits must be above zero because spawnStep() and spawnWaveChain() restart themselves with them
  // and would otherwise run on with no real delay.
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
  // The running indices are described as well, so content can set where a level begins: an
  // enemiesWaveIndex of 2 starts the ground chain at the third wave.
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
      .field("playerRig", &L::playerRig)
      .method("ResetPositions", &L::ResetPositions)
      .method("LoopInstantiationLaneForPlane", &L::LoopInstantiationLaneForPlane)
      .method("RandomInstantiationTypeForPlane", &L::RandomInstantiationTypeForPlane);
}

// Done on creation rather than on start, so the container already refers to the level when its
// start work runs.
void LevelController::onCreate() {
  GameObjectsContainer::WithInstance(world(),
                                     [&](GameObjectsContainer& r) { r.levelController = this; });
}

void LevelController::onStart() {
  ResetPositions();
  startRoutine(ResetPositionsLater());
  // The total handed over here is what isBossTurn() later compares with the number of enemies
  // instantiated.
  GameStateHandler::WithInstance(world(),
                                 [&](GameStateHandler& s) { s.startLevel(enemiesToKill); });
  startRoutine(SpawnEnemyWave(startingEnemyWaveWaitTime));
  startRoutine(SpawnPlaneEnemyWave(startingPlaneWaveWaitTime));
  SoundManager::WithInstance(world(), [](SoundManager& sound) { sound.PlayLeveStartSound(); });
}

// Does nothing when there is no player or no start point, so it can be called at any time.
void LevelController::ResetPositions() {
  engine::GameObject* player = GameObjectsContainer::Player(world());
  engine::Transform* start = playerPositionToSet.get();
  if (!player || !start) return;
  // The rig is the player's parent; a player without one is placed itself.
  engine::Transform& rig =
      player->transform().parent() ? *player->transform().parent() : player->transform();
  // The parent is what lands on the start point; a player standing off-centre in its rig keeps
  // that offset.
  rig.setPositionAndRotation(start->position(), start->rotation());
}

engine::Routine LevelController::ResetPositionsLater() {
  // Whatever moved or turned the rig during this wait is overwritten by the second placing.
  co_await engine::waitSeconds(kResetPositionsAgainSeconds);
  ResetPositions();
}

bool LevelController::roomForAnother() const {
  // Values set from code are held to the content limits: enemies alive stay bounded.
  const int32_t limit = std::min(maxEnemiesAtATime, kMaxEnemiesAlive);
  // Ground enemies and aircraft share this one limit, and the boss waits for it too. With
  // maxEnemiesAtATime at 10, a spawn goes ahead at 9 active enemies and is held back at 10.
  return GameStateHandler::FromInstance(world(), true, [&](const GameStateHandler& s) {
    return s.enemiesActiveInTheScene() < limit;
  });
}

float LevelController::healthMultiplier() const {
  // NaN or a negative multiplier would make enemies that never die.
  const float m = enemiesHealthMultiplyer;
  // Zero and infinity also fall back to 1, which leaves the template's own health as it is.
  return std::isfinite(m) && m > 0 ? m : 1.0f;
}

void LevelController::activateWarning() {
  // The notifier is only switched on here; nothing in this class switches it off again.
  UiController::WithInstance(world(), [](UiController& ui) {
    if (engine::GameObject* w = ui.warningNotifier.get()) w->setActive(true);
  });
}

// ---- the two wave chains: one routine, parameterised by the kind of wave -------------------

std::vector<Waves>& LevelController::waves(WaveKind kind) {
  // Returned by reference because the spawn steps write their counters into these records; a copy
  // would lose the progress.
  return kind == WaveKind::Ground ? enemiesWaves : planeEnemiesWaves;
}

const std::vector<engine::Ref<engine::Transform>>& LevelController::spawnPoints(
    WaveKind kind, const Waves& w) const {
  // An aircraft wave's own list of ground points is not read; all aircraft waves use the level's
  // list.
  return kind == WaveKind::Ground ? w.pointsToInstantiateGroundEnemies
                                  : pointsToInstantiatePlaneEnemies;
}

// A second call while a chain is running does not replay waves: both chains advance the same index
// and divide the remaining waves between them.
engine::Routine LevelController::SpawnEnemyWave(float waitTime) {
  return spawnWaveChain(WaveKind::Ground, waitTime);
}
engine::Routine LevelController::SpawnPlaneEnemyWave(float waitTime) {
  return spawnWaveChain(WaveKind::Aircraft, waitTime);
}
// Called for a wave that is already spawning, this adds a second stepper; both count into the same
// record, so the wave still stops at its count.
engine::Routine LevelController::SpawnEnemy(float waitTime, int32_t i) {
  return spawnStep(WaveKind::Ground, waitTime, i);
}
engine::Routine LevelController::SpawnPlaneEnemy(float waitTime, int32_t j) {
  return spawnStep(WaveKind::Aircraft, waitTime, j);
}

// Starts the next wave of the kind and itself again for the one after it; the ground chain
// shows the warning at every step (also the last, which finds no wave left).
engine::Routine LevelController::spawnWaveChain(WaveKind kind, float waitTime) {
  co_await engine::waitSeconds(waitTime);
  if (kind == WaveKind::Ground) activateWarning();
  std::vector<Waves>& list = waves(kind);
  int32_t& index = kind == WaveKind::Ground ? enemiesWaveIndex : planeEnemiesWaveIndex;
  // The next wave is timed from this one's start, not its end, so waves can overlap. With the
  // default waits of 2, 1 and 10 seconds, the chain wakes at 2 s, the first ground enemy is due at
  // 3 s and the second wave begins at 12 s.
  if (index >= 0 && index < static_cast<int32_t>(list.size())) {
    const Waves& w = list[static_cast<size_t>(index)];
    startRoutine(spawnStep(kind, w.waitTimeBtwEnemies, index));
    startRoutine(spawnWaveChain(kind, w.waitTimeBeforeNextWave));
    // The step started above took the index by value and stays with its wave, while the restarted
    // chain reads the member after its wait and finds the next one.
    ++index;
  }
}

// One spawn step of wave i; steps go on every waitTimeBtwEnemies (also while the spawn limit
// holds) until the wave has spawned its count.
engine::Routine LevelController::spawnStep(WaveKind kind, float waitTime, int32_t i) {
  co_await engine::waitSeconds(waitTime);
  // Looked up again after each wait, so no reference into the list is held while the routine is
  // suspended.
  std::vector<Waves>& list = waves(kind);
  if (i < 0 || i >= static_cast<int32_t>(list.size())) co_return;
  Waves& w = list[static_cast<size_t>(i)];
  // Without room the step changes no counter and simply tries again later, so the limit delays
  // enemies but does not drop them.
  if (roomForAnother()) {
    if (w.enemiesInstantiatedCount >= w.enemiesCountForThisWave) co_return;
    if (!checkWave(w, kind, i)) co_return;
    // The ground spawner reseeds the shared generator from the clock's milliseconds.
    if (kind == WaveKind::Ground)
      world().random().initState(static_cast<uint32_t>(world().time().clock().now().millisecond));
    enemyInstantiated = spawnOne(kind, w);
    if (kind == WaveKind::Ground)
      LoopInstantiationLaneForGroundEnemies(i);
    else
      LoopInstantiationLaneForPlane();
    // Goes up even when spawnOne() returned null, so a wave with an empty template entry still
    // comes to its end.
    ++w.enemiesInstantiatedCount;
  }
  startRoutine(spawnStep(kind, w.waitTimeBtwEnemies, i));
}

bool LevelController::isBossTurn() const {
  return isBossInThisLevel && boss &&
         GameStateHandler::FromInstance(world(), false, [](const GameStateHandler& s) {
           // With a target of 10 the boss is due while 9 enemies are instantiated, and no longer
           // once there are 10. Either chain may be the one to bring it. The sum is done in 64
           // bits so that adding 1 cannot overflow.
           return int64_t{s.totalEnemiesToKill()} == int64_t{s.enemiesInstantiatedYet()} + 1;
         });
}

// Must pass before spawnOne(), which picks from the template list by index. On failure the step
// ends this wave only; the chain still moves on to the next. Only the lists' sizes are tested, so
// empty references inside them get through.
bool LevelController::checkWave(const Waves& w, WaveKind kind, int32_t index) {
  // A wave the spawner cannot use ends with a clear message instead of failing every step.
  const char* what = w.enemiesPrefabs.empty()       ? "no enemy templates"
                     : spawnPoints(kind, w).empty() ? "no spawn points"
                                                    : nullptr;
  if (!what) return true;
  world().log().error(fmt::format("level \"{}\": {} wave {} has {}; it spawns nothing",
                                  gameObject().name(),
                                  kind == WaveKind::Ground ? "ground" : "aircraft", index, what));
  return false;
}

namespace {
// Null for an index outside the list or an empty reference; spawnOne() then uses the world origin.
engine::Transform* pointAt(const std::vector<engine::Ref<engine::Transform>>& points, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(points.size())) return nullptr;
  return points[static_cast<size_t>(i)].get();
}
}  // namespace

// The boss (at the middle spawn point) or one of the wave's templates at the next lane; counted
// as spawned even when the clone fails.
engine::GameObject* LevelController::spawnOne(WaveKind kind, Waves& w) {
  const auto& points = spawnPoints(kind, w);
  // Asked once and kept, because the count behind the answer can change when the spawn is reported
  // below; the template, the warning and the health must all follow the same answer.
  const bool bossTurn = isBossTurn();
  engine::GameObject* prefab = boss.get();
  const engine::Transform* at = nullptr;
  if (bossTurn) {
    // The middle of 5 points is index 2, and of 4 points also index 2.
    at = pointAt(points, static_cast<int32_t>(points.size()) / 2);
  } else {
    const int32_t pick = world().random().range(0, static_cast<int32_t>(w.enemiesPrefabs.size()));
    prefab = w.enemiesPrefabs[static_cast<size_t>(pick)].get();
    if (!prefab) return nullptr;
    at = pointAt(points, kind == WaveKind::Ground ? w.laneIndexForGround : laneIndexForPlane);
  }
  // The spawn point gives only the position; the rotation is the template's.
  engine::GameObject* clone = world().instantiate(*prefab, at ? at->position() : engine::Vec3(0),
                                                  prefab->transform().rotation());
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.enemySpawned(); });
  if (bossTurn) activateWarning();
  if (clone) prepareSpawned(kind, *clone, w, bossTurn);
  return clone;
}

// Ground enemies get the wave's target and their health on their zombie controller; aircraft
// their health on their own vehicle health. Both take the wave's stopping distance, the boss the
// boss health instead of the multiplier.
void LevelController::prepareSpawned(WaveKind kind, engine::GameObject& clone, const Waves& w,
                                     bool bossTurn) {
  if (kind == WaveKind::Ground) {
    // An enemy without this controller keeps its template's health and gets no target.
    auto* z = clone.getComponentInChildren<ZombieAiController>();
    if (!z) return;
    // A wave without a target point hunts the player (on-foot levels).
    z->targetToFollow = w.targetPositionForThisWave ? &w.targetPositionForThisWave->gameObject()
                                                    : GameObjectsContainer::Player(world());
    // The boss keeps the stopping distance of its own template.
    if (!bossTurn) z->stopingDistance = w.stopingDistance;
    // Both values are set together so the enemy starts at full health: 100 with a multiplier of
    // 1.5 becomes 150 of 150.
    z->maxHealth = z->health = bossTurn ? bossHealth : z->health * healthMultiplier();
    return;
  }
  if (auto* h = clone.getComponent<HealthManager>())
    h->maxHealth = h->health = bossTurn ? bossHealth : h->health * healthMultiplier();
  if (bossTurn) return;
  if (auto* z = clone.getComponent<ZombieAiController>()) z->stopingDistance = w.stopingDistance;
}

void LevelController::LoopInstantiationLaneForGroundEnemies(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(enemiesWaves.size())) return;
  Waves& w = enemiesWaves[static_cast<size_t>(i)];
  // Three points give lanes 0, 1, 2, 0 and so on. A starting lane beyond the list, such as 5, also
  // returns to 0 here after one spawn.
  if (++w.laneIndexForGround >= static_cast<int32_t>(w.pointsToInstantiateGroundEnemies.size()))
    w.laneIndexForGround = 0;
}

// One lane counter serves all aircraft waves, so overlapping waves take turns along the same
// points.
void LevelController::LoopInstantiationLaneForPlane() {
  if (++laneIndexForPlane >= static_cast<int32_t>(pointsToInstantiatePlaneEnemies.size()))
    laneIndexForPlane = 0;
}

void LevelController::RandomInstantiationType(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(enemiesWaves.size())) return;
  // Affects just the next spawn of this wave; after it the spawner goes on in order from the lane
  // chosen here.
  Waves& w = enemiesWaves[static_cast<size_t>(i)];
  w.laneIndexForGround =
      world().random().range(0, static_cast<int32_t>(w.pointsToInstantiateGroundEnemies.size()));
}

void LevelController::RandomInstantiationTypeForPlane() {
  laneIndexForPlane =
      world().random().range(0, static_cast<int32_t>(pointsToInstantiatePlaneEnemies.size()));
}

// The boss is not added because it uses up one place in a wave's count. A negative count adds 0,
// matching a wave that spawns nothing, and the 64-bit sum holds even large counts set from code.
int64_t LevelController::totalSpawnCount() const {
  int64_t total = 0;
  for (const Waves& w : enemiesWaves) total += std::max<int32_t>(0, w.enemiesCountForThisWave);
  for (const Waves& w : planeEnemiesWaves) total += std::max<int32_t>(0, w.enemiesCountForThisWave);
  return total;
}

}  // namespace game
