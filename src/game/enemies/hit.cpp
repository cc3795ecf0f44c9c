#include "game/enemies/hit.h"

#include "engine/scene/game_object.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"

namespace game {

bool applyHit(engine::GameObject& target, float power, const engine::Vec3& point) {
  // Handles: a death on the first entry may remove the object before the next.
  engine::Ref<engine::GameObject> ref = &target;
  bool damaged = false;
  if (auto* vehicle = target.getComponent<HealthManager>()) {
    vehicle->ApplyDamage(power);
    damaged = true;
  }
  if (engine::GameObject* t = ref.get())
    if (auto* zombie = t->getComponent<ZombieAiController>()) {
      zombie->ApplyDamage(power, point);
      damaged = true;
    }
  if (engine::GameObject* t = ref.get())
    if (auto* box = t->getComponent<HitBox>()) {
      box->ApplyDamage(power, point);
      damaged = true;
    }
  return damaged;
}

}  // namespace game
