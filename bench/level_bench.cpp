// A level in play with 10, 50 and 200 live enemies, drawn at 1280 x 720 by
// whatever GL the machine has (llvmpipe under Xvfb on the build machines). The
// gameplay scene and the first level's environment as the player sees them; the
// level's own spawner is stopped and the enemies are placed behind the convoy,
// running at it, so the count stays put. The vehicle cannot die and its gun
// holds fire (a kill would change the count). Reports p50 and p99 frame times
// of 600 frames after a second of warm-up, the main thread's CPU time and heap
// allocations per frame, the frame profiler's time per step (the whole
// breakdown is printed), and the triangles and draw calls per frame; the goal
// is a steady 60 frames per second at 50 enemies. With LC_BENCH_FRAME_DIR set,
// each run also writes its last frame as a picture there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

#include "bench_support.h"
#include "engine/render/render.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/health_manager.h"
#include "game/level/level_controller.h"
#include "game/state/game_state.h"

namespace {

constexpr std::array<const char*, 7> kZombies = {"enemies/Zombie_Normal",   "enemies/Zombie_Lossy",
                                                 "enemies/Zombie_Powerful", "enemies/Zombie_Fast",
                                                 "enemies/Zombie_Climber",  "enemies/Zombie_Buried",
                                                 "enemies/Zombie_Crawler"};

// Stops the level's waves, makes the vehicle unkillable and its gun hold fire.
void freezeTheLevel(engine::World& world) {
  auto* registry = game::GameObjectsContainer::Instance(world);
  if (!registry) return;
  if (game::LevelController* level = registry->levelController.get()) {
    level->enemiesWaves.clear();
    level->planeEnemiesWaves.clear();
  }
  if (engine::GameObject* car = registry->player.get()) {
    if (auto* health = car->getComponent<game::HealthManager>()) health->health = 1e9f;
    for (game::Gun* gun : car->getComponentsInChildren<game::Gun>(true)) gun->setEnabled(false);
  }
}

// Rows of 20 across the walkable slab, from 12 m to 80 m behind the vehicle.
engine::Vec3 behindTheVehicle(int i, int count) {
  const float x = -14.0f + 28.0f * static_cast<float>(i % 20) / 19.0f;
  const float z = -12.0f - 68.0f * static_cast<float>(i / 20) / std::max(1.0f, (count - 1) / 20.0f);
  return {x, 0, z};
}

void BM_LevelWithEnemies(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  bench::LevelScene scene;
  if (!scene.load(state)) return;
  engine::World& world = scene.world;
  freezeTheLevel(world);
  auto* objects = game::GameObjectsContainer::Instance(world);
  engine::GameObject* car = objects ? objects->player.get() : nullptr;
  const int spawned = car ? scene.spawnEnemies(kZombies, *car, enemies,
                                               [&](int i) { return behindTheVehicle(i, enemies); })
                          : 0;
  scene.warmUp();

  double triangles = 0, drawCalls = 0;  // summed over the measured frames
  const engine::Renderer& renderer = scene.renderer;
  bench::measureFrames(state, world, *scene.context,
                       "BM_LevelWithEnemies/" + std::to_string(enemies) + " frame steps:", [&] {
                         triangles += static_cast<double>(renderer.stats().triangles);
                         drawCalls += renderer.stats().drawCalls;
                       });
  const auto iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  scene.reportScene(state, spawned);
  state.counters["draw_calls"] = drawCalls / iterations;
  state.counters["triangles_per_frame"] = triangles / iterations;
  state.counters["simplified_meshes"] = renderer.stats().simplifiedMeshes;
  scene.saveLastFrame("level-" + std::to_string(enemies));
}
BENCHMARK(BM_LevelWithEnemies)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

}  // namespace
