// A gameplay scene built in code: registry, live state, events with the death listener, sound
// manager, HUD with its panels, result handlers, the player's vehicle and the game controller,
// plus helpers to make level and zombie templates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "support/world_fixture.h"

namespace testing_support {

class LevelFixture : public WorldFixture {
 protected:
  LevelFixture();
  ~LevelFixture() override { world.reset(); }  // objects go before the assets they use

  // ---- templates -------------------------------------------------------------------------
  /// A zombie template: ZombieAiController (and an Animator with the zombie parameters).
  engine::GameObject& zombieTemplate(const std::string& name, float health = 100);
  /// An aircraft template: HealthManager beside a ZombieAiController.
  engine::GameObject& aircraftTemplate(const std::string& name, float health = 100);
  /// A level template with `lanes` ground spawn points 10 m apart at z = 40 and a target.
  engine::GameObject& levelTemplate(int killTarget, int lanes = 3);
  static game::Waves& addWave(engine::GameObject& level, engine::GameObject& enemy, int count,
                              float between = 1, float nextWave = 30);

  // ---- running ---------------------------------------------------------------------------
  /// Loads the gameplay scene (the level list holds `levels`) and runs until its objects have
  /// started.
  void loadGamePlay(std::vector<engine::GameObject*> levels);
  game::GameStateHandler& state() { return *game::GameStateHandler::Instance(*world); }
  game::GameController& controller() { return *game::GameController::Instance(*world); }
  game::UiController& hud() { return *game::UiController::Instance(*world); }
  game::HealthManager& vehicle() {
    return *world->find("Rig/Car")->getComponent<game::HealthManager>();
  }
  std::vector<game::ZombieAiController*> zombies() {
    return world->findObjectsOfType<game::ZombieAiController>();
  }
  game::PlayerPrefsHandler prefs() { return game::PlayerPrefsHandler(*world); }
  std::string text(const engine::Ref<engine::Text>& t) { return t ? t->text : "<none>"; }
  std::string sceneName() { return world->scenes().name(world->scenes().activeScene()); }
  /// True once the game is back in the main menu (the gameplay scene is gone).
  bool inMenu() {
    return world->scenes().isLoaded(world->scenes().getSceneByName("MainMenu")) &&
           !world->scenes().isValid(world->scenes().getSceneByName("GamePlay"));
  }
  /// Kills every live zombie through its hit entry.
  void killAll();

  game::GameEvent enemyDeath, playerDamage, playerShoot, autoShoot;
  engine::AnimatorController zombieController;
  std::unique_ptr<engine::AudioClip> beep;
  std::vector<engine::GameObject*> levelList;
};

}  // namespace testing_support
