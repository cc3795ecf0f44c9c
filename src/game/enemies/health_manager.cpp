#include "game/enemies/health_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/enemies/health_bar.h"
#include "game/enemies/hit_flash.h"
#include "game/state/game_state.h"
#include "game/state/level_interfaces.h"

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
    HealthCanvas = cloneHealthBar(world(), HealthCanvasPrefab, healthCanvasParent, true);
    startRoutine(UpdateHealth());
  } else {
    maxHealth = health;
  }
}

void HealthManager::onStart() {
  collectMeshColors(gameObject(), meshes, meshesDefaultColor, meshesDefaultGlow_);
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
  const float percent = std::nearbyint(std::max(health, 0.0f) / maxHealth * 100.0f);
  withInterface<HudDisplay>(world(), [&](HudDisplay& hud) { hud.UpdateHealth(percent, 100); });
}

HealthCanvasController* HealthManager::healthCanvas() const { return HealthCanvas.get(); }

engine::Routine HealthManager::UpdateHealth() {
  return refreshHealthBar(*this, HealthCanvas, health, maxHealth);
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
  restoreMeshColors(meshes, meshesDefaultColor, meshesDefaultGlow_);
}

void HealthManager::OnDead() {
  if (vehicleType != HealthHandlerVehicleType::PlayerVehicle) return;
  auto* state = GameStateHandler::Instance(world());
  if (!state || state->isRevivePanelEnabled()) return;  // one offer per death
  // A level already won (the horde keeps coming while the win panel counts) or lost offers no
  // revive: it would stop the win panel's count and fail a won level.
  if (state->isLevelCompleted() || state->isLevelFailed()) return;
  state->setRevivePanelEnabled(true);
  withInterface<LevelFlow>(world(), [](LevelFlow& flow) { flow.EnableRevivePannel(); });
}

}  // namespace game
