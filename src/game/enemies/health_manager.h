// HealthManager: health of a vehicle. The player's own vehicle opens the revive panel when its
// health runs out; enemy vehicles and aircraft keep a visible health bar and flash grey when hit
// (their death and kill are their ZombieAiController's).
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class HealthCanvasController;

class HealthManager final : public engine::Component {
  LC_COMPONENT(HealthManager)

 public:
  enum class HealthHandlerVehicleType : int32_t { PlayerVehicle = 0, EnemyVehicle = 1 };

  static void describe(engine::ClassBuilder<HealthManager>& b);
  void onCreate() override;
  void onStart() override;

  /// Crosshair-gun hit: flashes; dies only below 0 (exactly 0 is not dead).
  void ApplyDamage(float damageValue);
  /// Shell hit: no flash; dies at or below 0.
  void ApplyDamage(float damageValue, const engine::Vec3& hitEffectPosition);
  void OnDead();
  /// Back to full health (the revive); the player's vehicle shows it on the HUD.
  void RestoreFullHealth();

  /// The enemy vehicle's floating health bar (none on the player's vehicle).
  HealthCanvasController* healthCanvas() const;

  // Designer data (the level controller also writes health and maxHealth of a spawned enemy).
  HealthHandlerVehicleType vehicleType = HealthHandlerVehicleType::EnemyVehicle;
  float health = 100;
  engine::Ref<engine::GameObject> OnDeathLeftSideEffect;
  engine::Ref<engine::GameObject> OnDeathRightSideEffect;
  engine::Ref<engine::GameObject> HealthCanvasPrefab;
  engine::Ref<engine::GameObject> healthCanvasParent;
  float maxHealth = 100;

 private:
  engine::Routine UpdateHealth();
  engine::Routine ResetColor();
  void showOnHud();

  engine::Ref<HealthCanvasController> HealthCanvas;
  std::vector<engine::Ref<engine::MeshRenderer>> meshes;
  std::vector<engine::Color> meshesDefaultColor;
  std::vector<engine::Color> meshesDefaultGlow_;  // "_EmissionColor", lit up by the flash
};

}  // namespace game
