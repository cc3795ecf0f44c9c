// A level played on foot with 50 live enemies in the window, drawn at 1280 x 720 by whatever
// GL the machine has (llvmpipe under Xvfb on the build machines): the first on-foot level's
// yard as the player sees it, the sniper in hand drawn by the weapon camera, the HUD and the
// touch layout. The level's own spawner is stopped and the enemies are placed in the yard ahead
// of the player, walking at them, so the count stays put; the body cannot die and the weapon
// holds fire. Reports p50 and p99 frame times of 600 frames after a second of warm-up, the main
// thread's CPU time and heap allocations per frame and the frame profiler's time per step; the
// goal is a steady 60 frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

#include "bench_support.h"
#include "engine/render/render.h"
#include "game/level/level_controller.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "game/weapons/firearm.h"
#include "game/weapons/player_controller.h"
#include "game/weapons/raycast_fire.h"

namespace {

constexpr int32_t kFirstOnFootLevel = 2;  // stored level number (tools/content/onfoot_levels.py)
constexpr std::array<const char*, 4> kZombies = {"enemies/Zombie_Normal", "enemies/Zombie_Lossy",
                                                 "enemies/Zombie_Fast", "enemies/Zombie_Crawler"};

// Stops the waves, makes the body unkillable and its weapons hold fire (a kill would change the
// count).
engine::GameObject* freezeTheLevel(engine::World& world) {
  auto* registry = game::GameObjectsContainer::Instance(world);
  if (!registry) return nullptr;
  if (game::LevelController* level = registry->levelController.get()) level->enemiesWaves.clear();
  engine::GameObject* player = registry->player.get();
  auto* body = player ? player->getComponent<game::playercontroller>() : nullptr;
  if (!body) return nullptr;
  body->maxhitpoints = body->hitpoints = 1e9f;
  for (auto* firer : player->getComponentsInChildren<game::raycastfire>(true))
    firer->setEnabled(false);
  for (auto* gun : player->getComponentsInChildren<game::Firearm>(true)) gun->setEnabled(false);
  return player;
}

// Rows of 10 ahead of the player, from 14 m to 40 m away, inside the yard's walls.
engine::Vec3 aheadOfThePlayer(int i, int count) {
  const float x = -13.0f + 26.0f * static_cast<float>(i % 10) / 9.0f;
  const float z = 14.0f + 26.0f * static_cast<float>(i / 10) / std::max(1.0f, count / 10.0f);
  return {x, 0, z};
}

void BM_OnFootLevelWithEnemies(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  bench::LevelScene scene;
  engine::World& world = scene.world;
  game::PlayerPrefsHandler(world).SetCurrentLevel(kFirstOnFootLevel);
  game::PlayerPrefsHandler(world).store().setInt("touchControls", 1);
  if (!scene.load(state)) return;
  engine::GameObject* player = freezeTheLevel(world);
  if (!player) {
    state.SkipWithError("the level is not played on foot");
    return;
  }
  const int spawned = scene.spawnEnemies(kZombies, *player, enemies,
                                         [&](int i) { return aheadOfThePlayer(i, enemies); });
  scene.warmUp();

  bench::measureFrames(state, world, *scene.context,
                       "BM_OnFootLevelWithEnemies/" + std::to_string(enemies) + " frame steps:");
  const engine::RenderStats& s = scene.renderer.stats();
  scene.reportScene(state, spawned);
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["triangles"] = static_cast<double>(s.triangles);
  scene.saveLastFrame("onfoot-" + std::to_string(enemies));
}
BENCHMARK(BM_OnFootLevelWithEnemies)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

}  // namespace
