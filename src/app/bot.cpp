#include "app/bot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/enemies/enemy_attacks.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/scenery/vehicle.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

namespace app {

namespace {

// Presses a button the way a player's click does: only an active, interactable
// one.
bool click(engine::Button* b) {
  if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) return false;
  b->onClick.invoke();
  return true;
}

bool shown(const engine::Ref<engine::GameObject>& o) { return o && o->activeInHierarchy(); }

}  // namespace

void Bot::afterUpdate(engine::World& world) {
  if (finished_) return;
  if (ads_.handleFullScreen(world)) return;  // a full-screen ad covers the game
  if (game::GameController* gc = game::GameController::Instance(world)) {
    if (gc->id() != controller_) {  // a fresh gameplay scene: a new level
      controller_ = gc->id();
      playing_ = true;
      askedForVideo_ = false;
      menuSince_ = -1;
      current_ = LevelRecord{};
      ads_.newLevel();
      current_.storedLevel = game::PlayerPrefsHandler(world).CurrentLevel();
      if (auto* registry = game::GameObjectsContainer::Instance(world))
        if (game::LevelController* level = registry->levelController.get())
          current_.environment =
              game::GameController::environmentScene(static_cast<int32_t>(level->environmentType));
      levelStart_ = world.time().timePrecise();
      pressed_ = false;  // the pointer state went with the old scene's camera
      projectiles_.clear();
      target_ = {};
      lastVehicleHealth_ = -1;
      onFoot_.begin(world);
    }
    inLevel(world);
    return;
  }
  if (game::MainMenuController::Instance(world)) inMenu(world);
}

void Bot::inMenu(engine::World& world) {
  if (playing_) {  // back from a level
    playing_ = false;
    ads_.settle(world, current_);
    record(current_);
    world.log().info(fmt::format("bot: level {} {} with {} kills, reward {}",
                                 int64_t{current_.storedLevel} + 1, current_.outcome,
                                 current_.kills, current_.reward));
  }
  if (totals_.played >= options_.levels) {
    finished_ = true;
    world.requestQuit();
    return;
  }
  game::MainMenuController* menu = game::MainMenuController::Instance(world);
  if (!menu) return;
  const double now = world.time().realtimePrecise();
  if (menuSince_ < 0) menuSince_ = now;
  if (now - menuSince_ < 0.5) return;               // a moment on the menu, as a player would
  if (options_.shop && ads_.inMenu(world)) return;  // the coin video first
  menu_.step(world, *menu, options_.shop);
  if (menu_.stuck()) {  // logged by the menu bot
    finished_ = true;
    world.requestQuit();
  }
}

void Bot::record(const LevelRecord& level) {
  if (records_.size() < kMaxRecords) records_.push_back(level);
  ++totals_.played;
  if (level.outcome == "won") ++totals_.won;
  if (level.outcome == "lost") ++totals_.lost;
  totals_.kills += level.kills;
  totals_.rewards += level.reward;
  totals_.revives += level.revives;
  totals_.shellHits += level.shellHits;
}

void Bot::inLevel(engine::World& world) {
  auto* state = game::GameStateHandler::Instance(world);
  auto* registry = game::GameObjectsContainer::Instance(world);
  if (!state || !registry) return;
  // Damage counts while the level is on (the horde keeps striking behind the win panel).
  const bool over = state->isLevelCompleted() || state->isLevelFailed();
  if (engine::GameObject* player = registry->player.get())
    if (auto* vehicle = player->getComponent<game::HealthManager>()) {
      if (!over && lastVehicleHealth_ >= 0 && vehicle->health < lastVehicleHealth_)
        current_.vehicleDamage += lastVehicleHealth_ - vehicle->health;
      lastVehicleHealth_ = vehicle->health;
    }
  watchProjectiles(world, !over);
  const bool playing =
      !state->isLevelCompleted() && !state->isLevelFailed() && !state->isRevivePanelEnabled();
  if (OnFootBot::playsOnFoot(world)) {
    current_.rig = "onFoot";
    onFoot_.update(world, playing);
    current_.onFoot = onFoot_.record();
  } else if (playing) {
    watchReach(world);
    aim(world);
  } else {
    releasePointer(world);
  }
  handlePanels(world);
}

namespace {

// Where the gun should point on an enemy: the middle of its body collider.
engine::Vec3 aimPoint(const game::ZombieAiController& enemy) {
  const engine::Transform& t = enemy.transform();
  if (enemy.getComponent<game::HealthManager>()) return t.transformPoint({0, 0.8f, 0});  // vehicles
  return t.transformPoint({0, 1.0f, 0});
}

}  // namespace

game::ZombieAiController* Bot::pickTarget(engine::World& world, const engine::Vec3& eye) {
  game::ZombieAiController* nearest = nullptr;
  float best = options_.range;
  world.findObjectsOfType(zombies_);
  for (game::ZombieAiController* z : zombies_) {
    if (!z->isAlvie()) continue;
    const engine::Vec3 p = aimPoint(*z);
    if (p.z > eye.z) continue;  // ahead of the gunner: the camera cannot turn that far
    const float d = glm::distance(eye, p);
    if (d < best) {
      best = d;
      nearest = z;
    }
  }
  return nearest;
}

void Bot::aim(engine::World& world) {
  engine::Camera* cam = game::GameObjectsContainer::PlayerCamera(world);
  if (!cam) return;
  const engine::Transform& view = cam->transform();
  game::ZombieAiController* target = target_.get();
  if (!target || !target->isAlvie()) {
    target = pickTarget(world, view.position());
    target_ = target;
    // A person needs a moment to pick the next one.
    reactUntil_ = world.time().realtimePrecise() + options_.reactionSeconds;
  }
  engine::Vec2 offset{0, 0};
  if (target && world.time().realtimePrecise() >= reactUntil_) {
    const engine::Vec3 d = view.inverseTransformDirection(aimPoint(*target) - view.position());
    const float yawError = glm::degrees(std::atan2(d.x, d.z));
    const float pitchError = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
    // The drag turns the view by (offset / screen width) x turn speed degrees a
    // frame: close a fixed share of the error each frame, no faster than a
    // thumb's full swipe.
    const auto* look = cam->getComponent<game::CameraMovement>();
    const float turnSpeed = look && look->turnSpeed > 0 ? look->turnSpeed : 1.0f;
    const engine::Screen& screen = world.service<engine::Screen>();
    const float pxPerDegree = static_cast<float>(screen.width) / turnSpeed;
    auto pixels = [&](float error) {
      if (std::abs(error) < kAimDeadZoneDegrees) return 0.0f;
      return std::clamp(error * kAimShare * pxPerDegree, -kMaxDragPixels, kMaxDragPixels);
    };
    offset = {pixels(yawError), pixels(pitchError)};
  }
  drag(world, offset);
}

void Bot::drag(engine::World& world, engine::Vec2 offset) {
  const engine::Screen& screen = world.service<engine::Screen>();
  const engine::Vec2 centre{screen.width * 0.5f, screen.height * 0.5f};
  engine::Input& input = engine::Input::of(world);
  if (!pressed_) {
    input.queue(engine::PointerButtonEvent{0, true, centre});
    pressed_ = true;
    return;
  }
  input.queue(engine::PointerMoveEvent{centre + offset});
}

void Bot::watchProjectiles(engine::World& world, bool countHits) {
  engine::GameObject* player = game::GameObjectsContainer::Player(world);
  std::vector<SeenProjectile>& now = seen_;
  now.clear();
  world.findObjectsOfType(shells_);
  for (game::TankBulletScript* p : shells_) now.push_back({p->id(), p->transform().position()});
  // A projectile gone since the last frame that was last seen at the vehicle
  // hit it (the ones that miss run out of time far away).
  if (player) {
    const engine::Vec3 car = player->transform().position();
    for (const SeenProjectile& was : projectiles_) {
      const bool alive = std::any_of(now.begin(), now.end(),
                                     [&](const SeenProjectile& p) { return p.id == was.id; });
      if (!alive && glm::distance(was.position, car) < kProjectileHitMetres && countHits)
        ++current_.shellHits;
    }
  }
  projectiles_.swap(now);
}

void Bot::releasePointer(engine::World& world) {
  if (!pressed_) return;
  const engine::Screen& screen = world.service<engine::Screen>();
  engine::Input::of(world).queue(
      engine::PointerButtonEvent{0, false, {screen.width * 0.5f, screen.height * 0.5f}});
  pressed_ = false;
}

void Bot::handlePanels(engine::World& world) {
  game::UiController* ui = game::UiController::Instance(world);
  auto* state = game::GameStateHandler::Instance(world);
  if (!ui || !state) return;
  if (shown(ui->revivePannel)) {
    if (askedForVideo_) return;  // the revive video is on its way
    // A level the bot cannot win would otherwise be revived for ever: after a few revives it
    // declines, so every run ends.
    if (options_.acceptRevive && current_.revives < options_.maxRevivesPerLevel) {
      askedForVideo_ = click(ui->reviveBtn.get());
      if (askedForVideo_) ++current_.revives;
    } else {
      click(ui->noReviveBtn.get());
    }
    return;
  }
  askedForVideo_ = false;
  auto take = [&](engine::Button* b, engine::Button* triple, const char* outcome) {
    if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) return;
    current_.outcome = outcome;
    current_.kills = state->kills();
    if (game::GameController* gc = game::GameController::Instance(world))
      current_.reward = gc->reward;
    current_.gameSeconds = world.time().timePrecise() - levelStart_;
    if (ads_.onResultPanel(world, triple)) return;  // the video first
    click(b);
  };
  if (shown(ui->levelWinPanel))
    take(ui->coinsEarnedButtonLW.get(), ui->coinsEarned3xButtonLW.get(), "won");
  if (shown(ui->levelFailPanel))
    take(ui->coinsEarnedButtonLF.get(), ui->coinsEarned3xButtonLF.get(), "lost");
}

}  // namespace app
