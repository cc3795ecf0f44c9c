#include "app/game_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/bot.h"
#include "app/paths.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/net/http.h"
#include "engine/platform/platform.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "engine/system/app_services.h"
#include "game/promo/self_cross_promotion.h"
#include "game/register.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Set by SIGINT/SIGTERM; the loop ends the frame and exits cleanly.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

using Clock = std::chrono::steady_clock;

// Headless: as fast as it can on a fixed step when limited, else paced to real
// time. The statistics are of the simulation time of each frame.
engine::FrameStats runHeadless(engine::World& world, const RunOptions& options) {
  std::vector<double> frameSeconds;
  const bool paced = !options.frames && !options.seconds && !options.bot;
  const auto start = Clock::now();
  for (;;) {
    if (gStop || world.quitRequested()) break;
    if (options.frames && static_cast<int64_t>(frameSeconds.size()) >= *options.frames) break;
    if (options.seconds && world.time().realtimePrecise() >= *options.seconds - 1e-9) break;
    const int fps = world.time().targetFrameRate() > 0 ? world.time().targetFrameRate() : 60;
    const float dt = 1.0f / static_cast<float>(fps);
    const auto begin = Clock::now();
    world.runFrame(dt);
    const auto end = Clock::now();
    frameSeconds.push_back(std::chrono::duration<double>(end - begin).count());
    // While downloads run, frames keep to real time so the network gets the time it needs.
    if (paced || engine::Http::of(world).pendingCount() > 0)
      std::this_thread::sleep_until(begin + std::chrono::duration<double>(dt));
  }
  return engine::computeFrameStats(std::move(frameSeconds),
                                   std::chrono::duration<double>(Clock::now() - start).count());
}

void loadBindings(engine::World& world, const RunOptions& options) {
  engine::BindingTable table;
  const auto defaults = options.contentDir / "input" / "bindings.json";
  const auto user = options.dataDir / "bindings.json";
  std::error_code ec;
  if (engine::loadBindingFiles(
          defaults, std::filesystem::exists(user, ec) ? std::optional(user) : std::nullopt, table,
          world.log()))
    engine::Input::of(world).setBindings(std::move(table));
}

struct Progress {
  int32_t coins, level;
};

void writeReport(const RunOptions& options, const Bot* bot, const Progress& before,
                 const Progress& after, engine::World& world, const engine::FrameStats& stats) {
  nlohmann::json levels = nlohmann::json::array();
  if (bot)
    for (const LevelRecord& r : bot->levels())
      levels.push_back({{"level", r.storedLevel + 1},
                        {"environment", r.environment},
                        {"outcome", r.outcome},
                        {"kills", r.kills},
                        {"reward", r.reward},
                        {"revives", r.revives},
                        {"vehicleDamage", r.vehicleDamage},
                        {"shellHits", r.shellHits},
                        {"gameSeconds", r.gameSeconds}});
  const double gameSeconds = world.time().timePrecise();
  nlohmann::json report = {
      {"levelsPlayed", levels.size()},
      {"levels", levels},
      {"coinsBefore", before.coins},
      {"coinsAfter", after.coins},
      {"storedLevelBefore", before.level},
      {"storedLevelAfter", after.level},
      {"gameSeconds", gameSeconds},
      {"wallSeconds", stats.seconds},
      {"frames", stats.frames},
      {"simulationMsPerFrame", {{"p50", stats.p50Milliseconds}, {"p99", stats.p99Milliseconds}}},
      {"speedOverRealTime", stats.seconds > 0 ? gameSeconds / stats.seconds : 0.0},
  };
  std::ofstream out(options.report);
  if (!out) {
    world.log().error(fmt::format("cannot write the report {}", options.report.string()));
    return;
  }
  out << report.dump(2) << "\n";
}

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
                      : static_cast<uint32_t>(Clock::now().time_since_epoch().count());
  engine::World world(services);
  engine::ClassRegistry registry;
  game::registerClasses(registry);
  // Owned by the world, so its data assets outlive every object that refers to
  // them.
  auto library = std::make_shared<engine::ContentLibrary>(world, registry, options.contentDir);
  world.setService(library);
  if (!library->loadProject()) {
    log.error(
        fmt::format("cannot start: {} has no usable build.json", options.contentDir.string()));
    return 1;
  }
  loadBindings(world, options);
  // The platform services: downloads and the system's browser (headless runs only log).
  engine::Http::of(world).setBackend(engine::makeCurlBackend());
  engine::AppServices::install(
      world, std::make_shared<engine::DesktopAppServices>(log, options.dataDir, !options.headless));
  if (!options.promoUrl.empty())
    world.service<game::CrossPromotionSession>().descriptorUrl = options.promoUrl;
  // Headless runs have no sound device: the audio model alone.
  engine::AudioSystem::create(
      world, {options.headless ? engine::AudioDeviceMode::None : engine::AudioDeviceMode::Auto});
  world.scenes().setOnLoaded([&](engine::SceneHandle s, engine::LoadMode mode) {
    log.info(fmt::format("scene loaded: \"{}\" (build index {}, {}) at {:.2f} s",
                         world.scenes().name(s), world.scenes().buildIndex(s),
                         mode == engine::LoadMode::Single ? "single" : "additive",
                         world.time().realtimeSinceStartup()));
  });
  const bool started =
      options.scene.empty() ? world.scenes().loadScene(0) : world.scenes().loadScene(options.scene);
  if (!started) return 1;
  world.scenes().processPendingLoads();

  std::unique_ptr<Bot> bot;
  if (options.bot) {
    bot = std::make_unique<Bot>(BotOptions{options.botLevels, options.botRevive});
    world.addSubsystem(*bot);
  }
  game::PlayerPrefsHandler prefs(world);
  const Progress before{prefs.Coins(), prefs.CurrentLevel()};

  int exitCode = 0;
  engine::FrameStats stats;
  if (options.headless) {
    stats = runHeadless(world, options);
  } else {
    engine::WindowOptions w;
    w.fullscreen = options.fullscreen;
    w.stats = options.stats;
    w.screenshot = options.screenshot;
    w.screenshotTime = options.screenshotAt;
    w.fixedStep = !options.screenshot.empty();
    w.frameLimit = options.frames;
    w.stopRequested = [&] {
      return gStop || world.quitRequested() ||
             (options.seconds && world.time().realtimePrecise() >= *options.seconds);
    };
    const engine::WindowResult result = engine::runWindow(world, w);
    if (options.stats) std::printf("%s\n", result.stats.text().c_str());
    exitCode = result.exitCode;
    stats = result.stats;
  }
  if (bot) world.removeSubsystem(*bot);
  const Progress after{prefs.Coins(), prefs.CurrentLevel()};
  if (!options.report.empty()) writeReport(options, bot.get(), before, after, world, stats);
  log.info(fmt::format("stopped after {} frames, {:.2f} s of game time; active scene \"{}\"",
                       stats.frames, world.time().time(),
                       world.scenes().name(world.scenes().activeScene())));
  return exitCode;
}

}  // namespace app
