#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/scene/scene_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/register.h"

namespace bench {

void logToStderr(engine::Log& log, engine::LogLevel least) {
  log.clearSinks();
  log.addSink([least](engine::LogLevel level, std::string_view m) {
    if (level >= least) fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
  });
}

namespace {
// The log quiet but for errors before the world that writes to it is made.
engine::Log& errorsOnly(engine::Log& log) {
  logToStderr(log, engine::LogLevel::Error);
  return log;
}
}  // namespace

LevelScene::LevelScene()
    : world(engine::WorldServices{&errorsOnly(log), nullptr, nullptr, 7}),
      context(engine::GlContext::create({.vsync = false}, log)),
      renderer(engine::Renderer::of(world)) {
  game::registerClasses(registry);
  attached_ = context && renderer.attachContext(context->isGles());
  if (!attached_) return;
  library = std::make_shared<engine::ContentLibrary>(world, registry, contentDir());
  world.setService(library);
  engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
}

LevelScene::~LevelScene() {
  if (attached_) renderer.detachContext();
}

bool LevelScene::load(benchmark::State& state) {
  if (!attached_) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return false;
  }
  if (!library->loadProject() || !world.scenes().loadScene("GamePlay")) {
    state.SkipWithError("the gameplay scene cannot be loaded");
    return false;
  }
  for (int i = 0; i < 2; ++i) world.runFrame(1.0f / 60);
  return true;
}

int LevelScene::spawnEnemies(std::span<const char* const> templates, engine::GameObject& target,
                             int count, const std::function<engine::Vec3(int)>& offset) {
  const engine::Vec3 base = target.transform().position();
  int spawned = 0;
  for (int i = 0; i < count; ++i) {
    engine::GameObject* proto =
        library->templateRoot(templates[static_cast<size_t>(i) % templates.size()]);
    if (!proto) continue;
    engine::GameObject* zombie =
        world.instantiate(*proto, base + offset(i), proto->transform().rotation());
    if (!zombie) continue;
    if (auto* ai = zombie->getComponent<game::ZombieAiController>()) ai->targetToFollow = &target;
    ++spawned;
  }
  return spawned;
}

void LevelScene::warmUp() {
  for (int i = 0; i < 60; ++i) world.runFrame(1.0f / 60);
}

void LevelScene::reportScene(benchmark::State& state, int spawned) {
  int alive = 0;
  for (game::ZombieAiController* z : world.findObjectsOfType<game::ZombieAiController>())
    alive += z->isAlvie() ? 1 : 0;
  state.counters["enemies_spawned"] = spawned;
  state.counters["enemies_alive_at_end"] = alive;
  state.counters["mesh_instances"] = renderer.stats().meshInstances;
}

void LevelScene::saveLastFrame(const std::string& name) {
  const char* dir = std::getenv("LC_BENCH_FRAME_DIR");
  if (!dir) return;
  renderer.render();
  engine::PixelImage image;
  const std::string file = std::string(dir) + "/" + name + ".png";
  if (!renderer.readPixels(image) || !engine::savePng(file, image))
    fprintf(stderr, "the frame cannot be written to %s\n", file.c_str());
}

}  // namespace bench
