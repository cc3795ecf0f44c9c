// The shipped game in a window on SDL's off-screen driver, sent to the background, brought back
// and ended by synthesised SDL application events, with its saved progress in a real settings
// database: a level comes back on its pause panel, the menu just goes on, nothing waits to be
// written while the game is away, and the system's end loses no progress.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/saved_progress.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/platform/platform.h"
#include "engine/reflect/class_builder.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/settings/settings_store.h"
#include "game/level/background_pause.h"
#include "game/register.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

namespace {

namespace fs = std::filesystem;

// Runs a function from onUpdate every frame.
class FrameProbe final : public engine::Component {
  LC_COMPONENT(FrameProbe)

 public:
  static void describe(engine::ClassBuilder<FrameProbe>&) {}
  void onUpdate() override {
    if (each) each(world().time().frameCount());
  }
  std::function<void(uint64_t)> each;
};
LC_DEFINE_CLASS(FrameProbe)

void push(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

class ShippedGameInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    log.clearSinks();
    capture = std::make_unique<engine::LogCapture>(log);
    if (!engine::GlContext::create({}, log))
      GTEST_SKIP() << "no GL window can be opened here: " << capture->records().back().message;
    dir = fs::temp_directory_path() /
          ("lc-lifecycle-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    saved = app::openSavedProgress(dir, log);
    ASSERT_TRUE(saved && saved->store->persistent());
    engine::WorldServices services;
    services.log = &log;
    services.settings = saved->store.get();
    world = std::make_unique<engine::World>(services);
    game::registerClasses(registry);
    library = std::make_shared<engine::ContentLibrary>(*world, registry, LC_TEST_CONTENT_DIR);
    world->setService(library);
    ASSERT_TRUE(library->loadProject());
    audio = &engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
    options.fixedStep = true;
    options.vsync = false;
    options.frameLimit = 600;  // a safety net
  }
  void TearDown() override {
    library.reset();  // the world holds it and ends it after its objects
    world.reset();
    saved.reset();  // the store outlives the world that wrote to it
    if (!dir.empty()) fs::remove_all(dir);
  }
  void start(const char* scene) {
    ASSERT_TRUE(world->scenes().loadSceneNow(scene));
    probe = &world->createObject("Probe").addComponent<FrameProbe>();
    world->keepAcrossLoads(probe->gameObject());
  }
  /// What the settings file itself holds now, read by a second, read-only connection.
  int32_t coinsOnDisk() {
    engine::Log quiet;
    engine::SettingsOpenOptions readOnly;
    readOnly.readOnly = true;
    auto disk = engine::SqliteSettingsStore::open(dir / "settings.db", quiet, readOnly);
    return disk->getInt(game::PlayerPrefsHandler::coins, -1);
  }
  bool active(const char* path) {
    const engine::GameObject* o = world->find(path);
    return o && o->activeInHierarchy();
  }

  engine::Log log;
  std::unique_ptr<engine::LogCapture> capture;
  fs::path dir;
  std::optional<app::SavedProgress> saved;
  engine::ClassRegistry registry;
  std::unique_ptr<engine::World> world;
  std::shared_ptr<engine::ContentLibrary> library;
  engine::AudioSystem* audio = nullptr;
  FrameProbe* probe = nullptr;
  engine::WindowOptions options;
};

TEST_F(ShippedGameInAWindow, ALevelComesBackPausedAndTheSystemsEndLosesNoProgress) {
  start("GamePlay");
  struct Away {
    bool seen = false, paused = false, panel = false, audioHeld = false;
    int32_t coins = 0;
    uint64_t frame = 0;
  } away;
  bool panelBack = false, stillPausedLater = false;
  uint64_t leftAt = 0;
  probe->each = [&](uint64_t frame) {
    if (frame == 120) {                                 // two seconds into the level
      game::PlayerPrefsHandler(*world).SetCoins(4321);  // written just before leaving
      push(SDL_APP_WILLENTERBACKGROUND);
      push(SDL_APP_DIDENTERBACKGROUND);
      leftAt = frame;
    }
    if (leftAt && frame == leftAt + 1) panelBack = active("HUD/Pause");
    if (leftAt && frame == leftAt + 30) {
      stillPausedLater = active("HUD/Pause") && world->time().timeScale() == 0;
      push(SDL_APP_TERMINATING);
    }
  };
  int polls = 0;
  options.stopRequested = [&] {
    if (!world->inBackground()) return false;
    if (!away.seen) {
      away.seen = true;
      away.frame = world->time().frameCount();
      away.paused = world->time().timeScale() == 0 &&
                    game::GameStateHandler::Instance(*world)->isGamePaused();
      away.panel = active("HUD/Pause") && !active("HUD/Controls");
      away.audioHeld = audio->held(engine::AudioHold::Background);
      away.coins = coinsOnDisk();
    }
    if (++polls == 3) {
      EXPECT_EQ(world->time().frameCount(), away.frame) << "no frame ran while away";
      push(SDL_APP_WILLENTERFOREGROUND);
      push(SDL_APP_DIDENTERFOREGROUND);
    }
    return false;
  };
  const engine::WindowResult r = engine::runWindow(*world, options);
  ASSERT_TRUE(away.seen);
  EXPECT_TRUE(away.paused) << "game time stopped through the pause";
  EXPECT_TRUE(away.panel) << "the pause panel is what the player will see";
  EXPECT_TRUE(away.audioHeld);
  EXPECT_EQ(away.coins, 4321) << "the last write was already on disk: nothing to flush";
  EXPECT_TRUE(panelBack) << "back on the pause panel, not in play";
  EXPECT_TRUE(stillPausedLater);
  EXPECT_FALSE(audio->frozen()) << "the sound is let go; the game's pause holds game time";
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(capture->containsFragment("the level is paused while the game is in the background"));
  // The process would end here: the file already holds the progress.
  EXPECT_EQ(coinsOnDisk(), 4321);
}

TEST_F(ShippedGameInAWindow, TheMenuJustGoesOnAfterTheBackground) {
  start("MainMenu");
  double timeBefore = 0;
  probe->each = [&](uint64_t frame) {
    if (frame == 30) {
      push(SDL_APP_WILLENTERBACKGROUND);
      push(SDL_APP_DIDENTERBACKGROUND);
      push(SDL_APP_WILLENTERFOREGROUND);
      push(SDL_APP_DIDENTERFOREGROUND);  // as a phone delivers them once resumed
      timeBefore = world->time().timePrecise();
    }
  };
  options.frameLimit = 60;
  const engine::WindowResult r = engine::runWindow(*world, options);
  EXPECT_EQ(r.stats.frames, 60);
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  EXPECT_NEAR(world->time().timePrecise(), timeBefore + 30.0 / 60, 1e-6) << "menu time runs on";
  EXPECT_FALSE(audio->frozen());
  EXPECT_EQ(world->scenes().name(world->scenes().activeScene()), "MainMenu");
  EXPECT_FALSE(capture->containsFragment("the level is paused"));
}

}  // namespace
