// A level played on foot with 50 live enemies in the window, drawn at 1280 x 720 by whatever
// GL the machine has (llvmpipe under Xvfb on the build machines): the first on-foot level's
// yard as the player sees it, the sniper in hand drawn by the weapon camera, the HUD and the
// touch layout. The level's own spawner is stopped and the enemies are placed in the yard ahead
// of the player, walking at them, so the count stays put; the body cannot die and the weapon
// holds fire. Reports p50 and p99 frame times of 600 frames after a second of warm-up, the main
// thread's CPU time and heap allocations per frame and the frame profiler's time per step; the
// goal is a steady 60 frames per second.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/level_controller.h"
#include "game/register.h"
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

int spawnEnemies(engine::World& world, engine::ContentLibrary& library, engine::GameObject& player,
                 int count) {
  const engine::Vec3 base = player.transform().position();
  int spawned = 0;
  for (int i = 0; i < count; ++i) {
    engine::GameObject* proto = library.templateRoot(kZombies[static_cast<size_t>(i) % 4]);
    if (!proto) continue;
    // Rows of 10 ahead of the player, from 14 m to 40 m away, inside the yard's walls.
    const float x = -13.0f + 26.0f * static_cast<float>(i % 10) / 9.0f;
    const float z = 14.0f + 26.0f * static_cast<float>(i / 10) / std::max(1.0f, count / 10.0f);
    engine::GameObject* zombie =
        world.instantiate(*proto, base + engine::Vec3(x, 0, z), proto->transform().rotation());
    if (!zombie) continue;
    if (auto* ai = zombie->getComponent<game::ZombieAiController>()) ai->targetToFollow = &player;
    ++spawned;
  }
  return spawned;
}

void BM_OnFootLevelWithEnemies(benchmark::State& state) {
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
  game::PlayerPrefsHandler(world).SetCurrentLevel(kFirstOnFootLevel);
  game::PlayerPrefsHandler(world).store().setInt("touchControls", 1);
  if (!library->loadProject() || !world.scenes().loadScene("GamePlay")) {
    state.SkipWithError("the gameplay scene cannot be loaded");
    return;
  }
  for (int i = 0; i < 2; ++i) world.runFrame(1.0f / 60);
  engine::GameObject* player = freezeTheLevel(world);
  if (!player) {
    state.SkipWithError("the level is not played on foot");
    return;
  }
  const int spawned = spawnEnemies(world, *library, *player, enemies);
  for (int i = 0; i < 60; ++i) world.runFrame(1.0f / 60);  // warm-up: meshes, shaders, paths

  bench::measureFrames(state, world, *context,
                       "BM_OnFootLevelWithEnemies/" + std::to_string(enemies) + " frame steps:");
  int alive = 0;
  for (game::ZombieAiController* z : world.findObjectsOfType<game::ZombieAiController>())
    alive += z->isAlvie() ? 1 : 0;
  const engine::RenderStats& s = renderer.stats();
  state.counters["enemies_spawned"] = spawned;
  state.counters["enemies_alive_at_end"] = alive;
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["mesh_instances"] = s.meshInstances;
  state.counters["triangles"] = static_cast<double>(s.triangles);
  if (const char* dir = std::getenv("LC_BENCH_FRAME_DIR")) {  // as the level benchmark
    renderer.render();
    engine::PixelImage image;
    const std::string file = std::string(dir) + "/onfoot-" + std::to_string(enemies) + ".png";
    if (!renderer.readPixels(image) || !engine::savePng(file, image))
      fprintf(stderr, "the frame cannot be written to %s\n", file.c_str());
  }
  renderer.detachContext();
}
BENCHMARK(BM_OnFootLevelWithEnemies)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

}  // namespace
