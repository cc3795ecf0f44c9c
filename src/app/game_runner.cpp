#include "app/game_runner.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "app/bot.h"
#include "app/bot_ads.h"
#include "app/paths.h"
#include "app/profile_report.h"
#include "app/saved_progress.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/navigation/navmesh_cache.h"
#include "engine/net/http.h"
#include "engine/platform/platform.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "engine/system/app_services.h"
#include "game/promo/self_cross_promotion.h"
#include "game/register.h"
#include "game/state/player_prefs.h"
#include "game/state/player_settings.h"

namespace app {

namespace {

// Set by SIGINT/SIGTERM; the loop ends the frame and exits cleanly.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

using Clock = std::chrono::steady_clock;
// The longest a headless frame waiting on downloads waits before it looks at them again; it
// looks sooner when a transfer has something to do.
constexpr std::chrono::milliseconds kNetworkPoll{1};

// Headless: as fast as it can on a fixed step when limited, else paced to real
// time. The statistics are of the simulation time of each frame.
engine::FrameStats runHeadless(engine::World& world, const RunOptions& options) {
  engine::FrameTimeRecorder frameSeconds;  // bounded however long the run
  const bool paced = !options.frames && !options.seconds && !options.bot;
  const auto start = Clock::now();
  for (int64_t frames = 0;; ++frames) {
    if (gStop || world.quitRequested()) break;
    if (options.frames && frames >= *options.frames) break;
    if (options.seconds && world.time().realtimePrecise() >= *options.seconds - 1e-9) break;
    const int fps = world.time().targetFrameRate() > 0 ? world.time().targetFrameRate() : 60;
    const float dt = 1.0f / static_cast<float>(fps);
    const auto begin = Clock::now();
    world.runFrame(dt);
    const auto end = Clock::now();
    frameSeconds.add(std::chrono::duration<double>(end - begin).count());
    const Clock::time_point frameEnd =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    if (paced) {
      std::this_thread::sleep_until(frameEnd);
    } else {
      // While downloads run, frames keep to real time so the network gets the time it needs,
      // and no longer: the wait ends as soon as the last transfer does.
      engine::Http& http = engine::Http::of(world);
      while (http.inFlightCount() > 0 && Clock::now() < frameEnd) {
        http.advance();
        if (http.inFlightCount() == 0) break;
        const Clock::time_point now = Clock::now();
        http.waitForNetwork(std::chrono::duration_cast<std::chrono::microseconds>(
            std::min(frameEnd, now + kNetworkPoll) - now));
      }
    }
  }
  return frameSeconds.stats(std::chrono::duration<double>(Clock::now() - start).count());
}

// Resident memory of this process, or -1 when it cannot be read.
int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = -1;
  if (!(statm >> size >> resident)) return -1;
  return resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the resident memory as the bot finishes levels: after level 1, every 50th level and
// the last one, in a list of fixed greatest length.
class MemoryProbe final : public engine::Subsystem {
 public:
  static constexpr int64_t kEvery = 50;
  static constexpr size_t kMaxSamples = 1000;
  explicit MemoryProbe(const Bot& bot) : bot_(bot) {}
  const char* profileName() const override { return "memory probe"; }
  void endFrame(engine::World&) override {
    const int64_t level = bot_.totals().played;
    if (level == seen_) return;
    seen_ = level;
    last_ = {level, residentBytes()};
    if ((level == 1 || level % kEvery == 0) && samples_.size() < kMaxSamples)
      samples_.push_back(last_);
  }
  struct Sample {
    int64_t level, bytes;
  };
  const std::vector<Sample>& samples() const { return samples_; }
  const Sample& last() const { return last_; }

 private:
  const Bot& bot_;
  int64_t seen_ = 0;
  Sample last_{0, -1};
  std::vector<Sample> samples_;
};

// A seeded run that must repeat reads the date and time (the wave spawner reseeds the shared
// generator from its milliseconds) from a clock that starts at a fixed moment and runs with the
// world's frames. The seed sets the start's seconds and milliseconds within the minute: with one
// start for every seed, the spawner's reseeds made every seed play the same waves. Installed for
// the run, removed before it goes.
class RepeatableClock {
 public:
  static constexpr engine::LocalDateTime kStart{2025, 1, 1, 12, 0, 0, 0};
  static engine::LocalDateTime startFor(uint32_t seed) {
    engine::LocalDateTime start = kStart;
    start.second = static_cast<int>(seed / 1000 % 60);
    start.millisecond = static_cast<int>(seed % 1000);
    return start;
  }
  RepeatableClock(engine::World& world, uint32_t seed)
      : time_(world.time()), clock_(time_, startFor(seed)) {
    time_.setClock(&clock_);
  }
  ~RepeatableClock() { time_.setClock(nullptr); }
  RepeatableClock(const RepeatableClock&) = delete;
  RepeatableClock& operator=(const RepeatableClock&) = delete;

 private:
  engine::Time& time_;
  engine::SimulatedClock clock_;
};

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

// Without an X or Wayland session SDL would fall back to an invisible offscreen window and the
// game would spin in it unseen. Unless a driver was chosen (SDL_VIDEODRIVER) or the run only
// writes a screenshot (offscreen is then what is wanted), say so in one line instead.
std::optional<std::string> missingDisplay(const RunOptions& options) {
#if defined(__linux__) && !defined(__ANDROID__)
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return std::nullopt;
  if (!options.screenshot.empty()) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return std::nullopt;
  }
  return std::string(
      "lastconvoy: no display to open the game window on (neither DISPLAY nor WAYLAND_DISPLAY "
      "is set); play without a window with: lastconvoy --headless --bot");
#else
  (void)options;
  return std::nullopt;
#endif
}

engine::WindowResult runInWindow(engine::World& world, const RunOptions& options) {
  engine::WindowOptions w;
  w.width = options.windowWidth;
  w.height = options.windowHeight;
  w.fullscreen = options.fullscreen;
  w.stats = options.stats;
  w.screenshot = options.screenshot;
  w.screenshotTime = options.screenshotAt;
  w.screenshotFrame = options.screenshotFrame;
  w.fixedStep = !options.screenshot.empty();
  w.frameLimit = options.frames;
  w.safeAreaInsets = options.safeAreaInsets;
  w.mouseAsTouch = options.mouseAsTouch;
  w.driverThread = options.driverThread;
  w.stopRequested = [&] {
    return gStop || world.quitRequested() ||
           (options.seconds && world.time().realtimePrecise() >= *options.seconds);
  };
  engine::Renderer::of(world).setProfilerOverlay(options.profilerOverlay);
  engine::WindowResult result = engine::runWindow(world, w);
  if (options.stats)
    std::printf("%s\n%s", result.stats.text().c_str(), world.profiler().run().text().c_str());
  return result;
}

struct Progress {
  int32_t coins, level;
};

nlohmann::json weaponJson(const WeaponFigures& w) {
  return {{"gun", w.gun},
          {"class", w.weaponClass},
          {"upgradeLevels",
           {{"power", w.powerLevel}, {"speed", w.speedLevel}, {"reload", w.reloadLevel}}},
          {"damagePerShot", w.damagePerShot},
          {"shots", w.shots},
          {"shotsPerSecond", w.shotsPerSecond},
          {"reloads", w.reloads},
          {"secondsPerReload", w.secondsPerReload},
          {"damagePerSecond", w.damagePerSecond()},
          {"shotsToKillNormal", w.shotsToKillNormal}};
}

nlohmann::json levelsJson(const Bot& bot) {
  nlohmann::json levels = nlohmann::json::array();
  for (const LevelRecord& r : bot.levels()) {
    levels.push_back({{"level", int64_t{r.storedLevel} + 1},
                      {"environment", r.environment},
                      {"outcome", r.outcome},
                      {"kills", r.kills},
                      {"reward", r.reward},
                      {"rewardVideo", r.rewardVideo},
                      {"revives", r.revives},
                      {"vehicleDamage", r.vehicleDamage},
                      {"shellHits", r.shellHits},
                      {"gameSeconds", r.gameSeconds},
                      {"outOfReachSeconds", r.outOfReachSeconds},
                      {"rig", r.rig}});
    if (r.rig == "onFoot")
      levels.back()["onFoot"] = {{"shotsFired", r.onFoot.shotsFired},
                                 {"hits", r.onFoot.hits},
                                 {"accuracy", r.onFoot.accuracy()},
                                 {"damageTaken", r.onFoot.damageTaken},
                                 {"damageRegenerated", r.onFoot.damageRegenerated},
                                 {"grenadesThrown", r.onFoot.grenadesThrown},
                                 {"ammoBoxesPicked", r.onFoot.ammoPicked},
                                 {"weapon", weaponJson(r.onFoot.weapon)}};
  }
  return levels;
}

// Figures of the machine rather than of the run: they differ between two runs of one seed.
nlohmann::json wallClockJson(const engine::FrameStats& stats, double gameSeconds,
                             const MemoryProbe* memory, const engine::FrameProfiler& profiler) {
  nlohmann::json j = {
      {"seconds", stats.seconds},
      {"simulationMsPerFrame",
       {{"p50", stats.p50Milliseconds},
        {"p99", stats.p99Milliseconds},
        {"max", stats.maxMilliseconds}}},
      {"speedOverRealTime", stats.seconds > 0 ? gameSeconds / stats.seconds : 0.0},
      {"residentBytesAtEnd", residentBytes()},
      {"frameSteps", profileJson(profiler.run())},
  };
  if (memory) {
    nlohmann::json samples = nlohmann::json::array();
    for (const MemoryProbe::Sample& m : memory->samples())
      samples.push_back({{"level", m.level}, {"residentBytes", m.bytes}});
    if (memory->last().level > 0 &&
        (samples.empty() || samples.back()["level"] != memory->last().level))
      samples.push_back({{"level", memory->last().level}, {"residentBytes", memory->last().bytes}});
    j["residentBytesByLevel"] = samples;
  }
  return j;
}

// The report: everything but the "wallClock" section is the same for two runs with one seed,
// content and options. False (logged) when it cannot be written.
bool writeReport(const RunOptions& options, const Bot* bot, const MemoryProbe* memory,
                 const Progress& before, const Progress& after, engine::World& world,
                 const engine::FrameStats& stats) {
  const double gameSeconds = world.time().timePrecise();
  nlohmann::json report = {
      {"levelsPlayed", bot ? bot->totals().played : 0},
      {"levels", bot ? levelsJson(*bot) : nlohmann::json::array()},
      {"coinsBefore", before.coins},
      {"coinsAfter", after.coins},
      {"storedLevelBefore", before.level},
      {"storedLevelAfter", after.level},
      {"gameSeconds", gameSeconds},
      {"frames", stats.frames},
      {"wallClock", wallClockJson(stats, gameSeconds, memory, world.profiler())},
  };
  if (bot) {
    report["menuVisits"] = bot->menu().visitsJson();
    const LevelTotals& t = bot->totals();
    report["totals"] = {{"won", t.won},         {"lost", t.lost},       {"kills", t.kills},
                        {"rewards", t.rewards}, {"revives", t.revives}, {"shellHits", t.shellHits}};
  }
  if (options.seedGiven) report["seed"] = options.seed;
  report["ads"] = adsReportJson(world, options);
  std::ofstream out(options.report);
  if (out) out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  out.close();
  if (!out) {
    world.log().error(fmt::format("cannot write the report {}: {}", options.report.string(),
                                  std::strerror(errno)));
    return false;
  }
  return true;
}

}  // namespace

int runGame(const RunOptions& options) {
  if (!options.headless)
    if (const std::optional<std::string> problem = missingDisplay(options)) {
      std::fprintf(stderr, "%s\n", problem->c_str());
      return 1;
    }
  engine::Log log;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  std::optional<SavedProgress> saved = openSavedProgress(options.dataDir, log);
  if (!saved) return 1;  // another instance is using the data folder
  auto& settings = saved->store;
  engine::WorldServices services;
  services.log = &log;
  services.settings = settings.get();
  services.seed = options.seedGiven
                      ? options.seed
                      : static_cast<uint32_t>(Clock::now().time_since_epoch().count());
  engine::World world(services);
  std::optional<RepeatableClock> repeatable;
  if (options.seedGiven && (options.headless || options.bot))
    repeatable.emplace(world, options.seed);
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
  if (options.gun) world.service<game::PrefsSession>().gunInHand = *options.gun;
  if (!options.inputScript.empty()) {
    std::vector<engine::InputFileError> errors;
    std::optional<engine::ScriptedInput> script =
        engine::ScriptedInput::fromFile(options.inputScript, errors);
    for (const engine::InputFileError& e : errors) log.error(e.text());
    if (!script) return 1;
    engine::Input::of(world).addSource(std::make_unique<engine::ScriptedInput>(std::move(*script)));
  }
  // The platform services: downloads and the system's browser (headless runs only log).
  engine::Http::of(world).setBackend(engine::makeCurlBackend());
  engine::AppServices::install(
      world, std::make_shared<engine::DesktopAppServices>(log, options.dataDir, !options.headless));
  // Navigation meshes built once are kept in the data folder for the next runs.
  engine::NavMeshCache::of(world).setFolder(options.dataDir);
  // A plain service, not the navigation subsystem: making that here would move it in the order
  // of the frame's services.
  world.service<engine::NavMeshBuildDefaults>().buildThreads = options.workerThreads;
  if (!options.promoUrl.empty())
    world.service<game::CrossPromotionSession>().descriptorUrl = options.promoUrl;
  setUpAds(world, options, services.seed);
  // Headless runs have no sound device: the audio model alone.
  // The window's sound device opens beside the window rather than ahead of it.
  engine::AudioSystem::create(world, {.mode = options.headless ? engine::AudioDeviceMode::None
                                                               : engine::AudioDeviceMode::Auto,
                                      .openInBackground = !options.headless});
  game::PlayerSettings(world).apply();  // the player's volumes and graphics level, in every scene
  world.scenes().setOnLoaded([&](engine::SceneHandle s, engine::LoadMode mode) {
    log.info(fmt::format("scene loaded: \"{}\" (build index {}, {}) at {:.2f} s",
                         world.scenes().name(s), world.scenes().buildIndex(s),
                         mode == engine::LoadMode::Single ? "single" : "additive",
                         world.time().realtimeSinceStartup()));
  });
  // The first scene is in place before the first frame.
  const bool started = options.scene.empty() ? world.scenes().loadSceneNow(0)
                                             : world.scenes().loadSceneNow(options.scene);
  if (!started) return 1;

  std::unique_ptr<Bot> bot;
  std::unique_ptr<MemoryProbe> memory;
  if (options.bot) {
    bot = std::make_unique<Bot>(BotOptions{
        .levels = options.botLevels, .acceptRevive = options.botRevive, .shop = options.botShop});
    memory = std::make_unique<MemoryProbe>(*bot);
    world.addSubsystem(*bot);
    world.addSubsystem(*memory);
  }
  game::PlayerPrefsHandler prefs(world);
  const Progress before{prefs.Coins(), prefs.CurrentLevel()};

  int exitCode = 0;
  engine::FrameStats stats;
  if (options.headless) {
    engine::Screen& screen = world.service<engine::Screen>();
    screen.safeArea = engine::safeAreaWithin(screen.width, screen.height, options.safeAreaInsets);
    screen.shown = false;  // nothing is drawn: the interface skips what only shows
    stats = runHeadless(world, options);
    if (options.stats)
      std::printf("%s\n%s", stats.text().c_str(), world.profiler().run().text().c_str());
  } else {
    const engine::WindowResult result = runInWindow(world, options);
    exitCode = result.exitCode;
    stats = result.stats;
  }
  // A stop signal is the desktop's way of ending the app: the world hears it as the system's
  // end (the window has already passed one on). Saved progress needs nothing: every write is
  // already in the file.
  if (gStop) world.postAppEvent(engine::AppEvent::Terminating);
  if (world.terminating())
    log.info("the game was ended by the system; saved progress was already on disk");
  if (bot) {
    world.removeSubsystem(*memory);
    world.removeSubsystem(*bot);
  }
  const Progress after{prefs.Coins(), prefs.CurrentLevel()};
  if (!options.report.empty() &&
      !writeReport(options, bot.get(), memory.get(), before, after, world, stats) && exitCode == 0)
    exitCode = 1;
  log.info(fmt::format("stopped after {} frames, {:.2f} s of game time; active scene \"{}\"",
                       stats.frames, world.time().time(),
                       world.scenes().name(world.scenes().activeScene())));
  return exitCode;
}

}  // namespace app
