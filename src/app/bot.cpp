#include "app/bot.h"

#include <fmt/format.h>

#include <limits>

#include "engine/ui/ui.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/hit.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Presses a button the way a player's click does: only an active, interactable one.
bool click(engine::Button* b) {
  if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) return false;
  b->onClick.invoke();
  return true;
}

bool shown(const engine::Ref<engine::GameObject>& o) { return o && o->activeInHierarchy(); }

engine::Button* buttonCalling(engine::World& world, const char* method) {
  for (engine::Button* b : world.findObjectsOfType<engine::Button>())
    for (const engine::PersistentCall& c : b->onClick.calls)
      if (c.method == method) return b;
  return nullptr;
}

}  // namespace

void Bot::afterUpdate(engine::World& world) {
  if (finished_) return;
  if (game::GameController* gc = game::GameController::Instance(world)) {
    if (gc->id() != controller_) {  // a fresh gameplay scene: a new level
      controller_ = gc->id();
      playing_ = true;
      askedForVideo_ = false;
      current_ = LevelRecord{};
      current_.storedLevel = game::PlayerPrefsHandler(world).CurrentLevel();
      if (auto* registry = game::GameObjectsContainer::Instance(world))
        if (game::LevelController* level = registry->levelController.get())
          current_.environment = game::GameController::environmentScene(
              static_cast<int32_t>(level->environmentType));
      levelStart_ = world.time().timePrecise();
      lastVehicleHealth_ = -1;
    }
    inLevel(world);
    return;
  }
  if (game::MainMenuController::Instance(world)) inMenu(world);
}

void Bot::inMenu(engine::World& world) {
  if (playing_) {  // back from a level
    playing_ = false;
    records_.push_back(current_);
    world.log().info(fmt::format("bot: level {} {} with {} kills, reward {}", current_.storedLevel + 1,
                                 current_.outcome, current_.kills, current_.reward));
  }
  if (static_cast<int>(records_.size()) >= options_.levels) {
    finished_ = true;
    world.requestQuit();
    return;
  }
  const double now = world.time().realtimePrecise();
  if (menuSince_ < 0) menuSince_ = now;
  if (now - menuSince_ < 0.5) return;  // a moment on the menu, as a player would
  menuSince_ = -1;
  if (!click(buttonCalling(world, "LoadGamePlay")))
    game::MainMenuController::Instance(world)->LoadGamePlay();
}

void Bot::inLevel(engine::World& world) {
  auto* state = game::GameStateHandler::Instance(world);
  auto* registry = game::GameObjectsContainer::Instance(world);
  if (!state || !registry) return;
  if (engine::GameObject* player = registry->player.get())
    if (auto* vehicle = player->getComponent<game::HealthManager>()) {
      if (lastVehicleHealth_ >= 0 && vehicle->health < lastVehicleHealth_)
        current_.vehicleDamage += lastVehicleHealth_ - vehicle->health;
      lastVehicleHealth_ = vehicle->health;
    }
  if (!state->isLevelCompleted && !state->isLevelFailed && !state->isRevivePanelEnabled)
    shoot(world);
  handlePanels(world);
}

void Bot::shoot(engine::World& world) {
  auto* registry = game::GameObjectsContainer::Instance(world);
  engine::GameObject* player = registry->player.get();
  if (!player) return;
  // The selected gun's power and interval, as its weapon would fire.
  const int32_t gunIndex = game::PlayerPrefsHandler(world).CurrentSelectedGun();
  float power = 20, intervalMs = 300;
  if (gunIndex >= 0 && gunIndex < static_cast<int32_t>(registry->gunSpecifications.size()))
    if (game::GunSpecifications* gun = registry->gunSpecifications[static_cast<size_t>(gunIndex)]) {
      power = gun->CurrentPower(world);
      intervalMs = gun->CurrentSpeed(world);
    }
  const double now = world.time().timePrecise();
  if (now - lastShot_ < intervalMs * 0.001) return;
  const engine::Vec3 from = player->transform().position();
  game::ZombieAiController* nearest = nullptr;
  float best = options_.range;
  for (game::ZombieAiController* z : world.findObjectsOfType<game::ZombieAiController>()) {
    if (!z->isAlvie) continue;
    const float d = glm::distance(from, z->transform().position());
    if (d < best) {
      best = d;
      nearest = z;
    }
  }
  if (!nearest) return;
  lastShot_ = now;
  game::applyHit(nearest->gameObject(), power, nearest->transform().position() + engine::Vec3(0, 1, 0));
}

void Bot::handlePanels(engine::World& world) {
  game::UiController* ui = game::UiController::Instance(world);
  auto* state = game::GameStateHandler::Instance(world);
  if (!ui || !state) return;
  if (shown(ui->revivePannel)) {
    if (options_.acceptRevive && !askedForVideo_) {
      askedForVideo_ = click(ui->reviveBtn.get());
      if (askedForVideo_) ++current_.revives;
    } else if (!options_.acceptRevive) {
      click(ui->noReviveBtn.get());
    }
    return;
  }
  askedForVideo_ = false;
  auto take = [&](engine::Button* b, const char* outcome) {
    if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) return;
    current_.outcome = outcome;
    current_.kills = state->totalEnemiesToKill - state->enemiesToKill;
    if (game::GameController* gc = game::GameController::Instance(world)) current_.reward = gc->reward;
    current_.gameSeconds = world.time().timePrecise() - levelStart_;
    click(b);
  };
  if (shown(ui->levelWinPanel)) take(ui->coinsEarnedButtonLW.get(), "won");
  if (shown(ui->levelFailPanel)) take(ui->coinsEarnedButtonLF.get(), "lost");
}

}  // namespace app
