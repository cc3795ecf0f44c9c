#include "app/game_runner.h"

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "app/paths.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "game/register.h"

namespace app {

namespace {

// Set by SIGINT/SIGTERM; the loop ends the frame and exits cleanly.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

}  // namespace

int runGame(const RunOptions& options) {
  engine::Log log;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  auto settings = engine::SqliteSettingsStore::open(settingsDatabase(options.dataDir), log);
  engine::WorldServices services;
  services.log = &log;
  services.settings = settings.get();
  services.seed = options.seedGiven
                      ? options.seed
                      : static_cast<uint32_t>(
                            std::chrono::steady_clock::now().time_since_epoch().count());
  engine::World world(services);
  engine::ClassRegistry registry;
  game::registerClasses(registry);
  // Owned by the world, so its data assets outlive every object that refers to them.
  auto library = std::make_shared<engine::ContentLibrary>(world, registry, options.contentDir);
  world.setService(library);
  if (!library->loadProject()) {
    log.error(fmt::format("cannot start: {} has no usable build.json", options.contentDir.string()));
    return 1;
  }
  world.scenes().setOnLoaded([&](engine::SceneHandle s, engine::LoadMode mode) {
    log.info(fmt::format("scene loaded: \"{}\" (build index {}, {}) at {:.2f} s",
                         world.scenes().name(s), world.scenes().buildIndex(s),
                         mode == engine::LoadMode::Single ? "single" : "additive",
                         world.time().realtimeSinceStartup()));
  });
  const bool started = options.scene.empty() ? world.scenes().loadScene(0)
                                             : world.scenes().loadScene(options.scene);
  if (!started) return 1;
  world.scenes().processPendingLoads();

  if (!options.headless)
    log.info("no window backend in this build yet: running headless in real time (Ctrl-C quits)");
  // Headless with a limit runs as fast as it can on a fixed step; otherwise it keeps real time.
  const bool paced = !options.frames && !options.seconds;
  int64_t frames = 0;
  for (;;) {
    if (gStop) break;
    if (options.frames && frames >= *options.frames) break;
    if (options.seconds && world.time().realtimePrecise() >= *options.seconds - 1e-9) break;
    const int fps = world.time().targetFrameRate() > 0 ? world.time().targetFrameRate() : 60;
    const float dt = 1.0f / static_cast<float>(fps);
    const auto begin = std::chrono::steady_clock::now();
    world.runFrame(dt);
    ++frames;
    if (paced) std::this_thread::sleep_until(begin + std::chrono::duration<double>(dt));
  }
  const engine::SceneHandle active = world.scenes().activeScene();
  log.info(fmt::format("stopped after {} frames, {:.2f} s of game time; active scene \"{}\"",
                       frames, world.time().time(), world.scenes().name(active)));
  return 0;
}

}  // namespace app
