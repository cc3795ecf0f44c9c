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
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/level_controller.h"
#include "game/register.h"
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

int spawnEnemies(engine::World& world, engine::ContentLibrary& library, int count) {
  auto* registry = game::GameObjectsContainer::Instance(world);
  engine::GameObject* car = registry ? registry->player.get() : nullptr;
  if (!car) return 0;
  const engine::Vec3 base = car->transform().position();
  int spawned = 0;
  for (int i = 0; i < count; ++i) {
    engine::GameObject* proto =
        library.templateRoot(kZombies[static_cast<size_t>(i) % kZombies.size()]);
    if (!proto) continue;
    // Rows of 20 across the walkable slab, from 12 m to 80 m behind the
    // vehicle.
    const float x = -14.0f + 28.0f * static_cast<float>(i % 20) / 19.0f;
    const float z =
        -12.0f - 68.0f * static_cast<float>(i / 20) / std::max(1.0f, (count - 1) / 20.0f);
    engine::GameObject* zombie =
        world.instantiate(*proto, base + engine::Vec3(x, 0, z), proto->transform().rotation());
    if (!zombie) continue;
    if (auto* ai = zombie->getComponent<game::ZombieAiController>()) ai->targetToFollow = car;
    ++spawned;
  }
  return spawned;
}

void BM_LevelWithEnemies(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  engine::Log log;
  log.clearSinks();
  log.addSink([](engine::LogLevel level, std::string_view m) {
    if (level >= engine::LogLevel::Error)
      fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
  });
  engine::ClassRegistry registry;
  game::registerClasses(registry);
  engine::World world(engine::WorldServices{&log, nullptr, nullptr, 7});
  auto context = engine::GlContext::create({.vsync = false}, log);
  engine::Renderer& renderer = engine::Renderer::of(world);
  if (!context || !renderer.attachContext(context->isGles())) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return;
  }
  auto library = std::make_shared<engine::ContentLibrary>(world, registry, bench::contentDir());
  world.setService(library);
  engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
  if (!library->loadProject() || !world.scenes().loadScene("GamePlay")) {
    state.SkipWithError("the gameplay scene cannot be loaded");
    return;
  }
  for (int i = 0; i < 2; ++i) world.runFrame(1.0f / 60);
  freezeTheLevel(world);
  const int spawned = spawnEnemies(world, *library, enemies);
  for (int i = 0; i < 60; ++i) world.runFrame(1.0f / 60);  // warm-up: meshes, shaders, paths

  double triangles = 0, drawCalls = 0;  // summed over the measured frames
  bench::measureFrames(state, world, *context,
                       "BM_LevelWithEnemies/" + std::to_string(enemies) + " frame steps:", [&] {
                         triangles += static_cast<double>(renderer.stats().triangles);
                         drawCalls += renderer.stats().drawCalls;
                       });
  const auto iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  int alive = 0;
  for (game::ZombieAiController* z : world.findObjectsOfType<game::ZombieAiController>())
    alive += z->isAlvie() ? 1 : 0;
  const engine::RenderStats& s = renderer.stats();
  state.counters["enemies_spawned"] = spawned;
  state.counters["enemies_alive_at_end"] = alive;
  state.counters["draw_calls"] = drawCalls / iterations;
  state.counters["triangles_per_frame"] = triangles / iterations;
  state.counters["mesh_instances"] = s.meshInstances;
  state.counters["simplified_meshes"] = s.simplifiedMeshes;
  // LC_BENCH_FRAME_DIR=folder: the last frame drawn once more and written as
  // level-<enemies>.png, to compare how builds draw the same frame.
  if (const char* dir = std::getenv("LC_BENCH_FRAME_DIR")) {
    renderer.render();
    engine::PixelImage image;
    const std::string file = std::string(dir) + "/level-" + std::to_string(enemies) + ".png";
    if (!renderer.readPixels(image) || !engine::savePng(file, image))
      fprintf(stderr, "the frame cannot be written to %s\n", file.c_str());
  }
  renderer.detachContext();
}
BENCHMARK(BM_LevelWithEnemies)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

}  // namespace
