#include "game/enemies/health_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/enemies/hit_flash.h"
#include "game/level/game_controller.h"
#include "game/level/ui_controller.h"
#include "game/state/game_state.h"

LC_ENUM_NAMES(game::HealthManager::HealthHandlerVehicleType, {"PlayerVehicle", 0},
              {"EnemyVehicle", 1})

namespace game {

LC_DEFINE_CLASS(HealthManager)

void HealthManager::describe(engine::ClassBuilder<HealthManager>& b) {
  using H = HealthManager;
  b.field("vehicleType", &H::vehicleType)
      .field("health", &H::health)
      .positive()
      .atMost(1e9)
      .field("OnDeathLeftSideEffect", &H::OnDeathLeftSideEffect)
      .field("OnDeathRightSideEffect", &H::OnDeathRightSideEffect)
      .field("HealthCanvasPrefab", &H::HealthCanvasPrefab)
      .field("healthCanvasParent", &H::healthCanvasParent)
      .field("maxHealth", &H::maxHealth)
      .positive()
      .atMost(1e9)
      .method("OnDead", &H::OnDead);
}

void HealthManager::onCreate() {
  if (vehicleType == HealthHandlerVehicleType::EnemyVehicle) {
    engine::GameObject* prefab = HealthCanvasPrefab.get();
    engine::GameObject* parent = healthCanvasParent.get();
    if (prefab && parent)
      if (engine::GameObject* bar = world().instantiate(*prefab, &parent->transform(), false))
        HealthCanvas = bar->getComponent<HealthCanvasController>();
    startRoutine(UpdateHealth());
  } else {
    maxHealth = health;
  }
}

void HealthManager::onStart() {
  collectMeshColors(gameObject(), meshes, meshesDefaultColor);
  showOnHud();
}

void HealthManager::RestoreFullHealth() {
  health = maxHealth;
  showOnHud();
}

// The HUD's health bar follows the player's vehicle as it follows the on-foot body: whole
// percent, halves to the even neighbour (nothing else would ever update it in the vehicle).
void HealthManager::showOnHud() {
  if (vehicleType != HealthHandlerVehicleType::PlayerVehicle || maxHealth <= 0) return;
  if (UiController* ui = UiController::Instance(world()))
    ui->UpdateHealth(std::nearbyint(std::max(health, 0.0f) / maxHealth * 100.0f), 100);
}

engine::Routine HealthManager::UpdateHealth() {
  co_await engine::waitSeconds(0.2f);
  if (HealthCanvasController* bar = HealthCanvas.get())
    if (engine::Image* image = bar->healthImage.get()) image->setFillAmount(health / maxHealth);
  startRoutine(UpdateHealth());
}

void HealthManager::ApplyDamage(float damageValue) {
  health -= damageValue;
  showOnHud();
  flashMeshes(meshes);
  startRoutine(ResetColor());
  if (health < 0) {  // strictly: a hit that leaves exactly 0 is not a death here
    health = 0;
    OnDead();
  }
}

void HealthManager::ApplyDamage(float damageValue, const engine::Vec3&) {
  health -= damageValue;
  showOnHud();
  if (health <= 0) {
    health = 0;
    OnDead();
  }
}

engine::Routine HealthManager::ResetColor() {
  co_await engine::waitSeconds(kHitFlashSeconds);
  restoreMeshColors(meshes, meshesDefaultColor);
}

void HealthManager::OnDead() {
  if (vehicleType != HealthHandlerVehicleType::PlayerVehicle) return;
  auto* state = GameStateHandler::Instance(world());
  if (!state || state->isRevivePanelEnabled) return;
  state->isRevivePanelEnabled = true;
  if (GameController* gc = GameController::Instance(world())) gc->EnableRevivePannel();
}

}  // namespace game
