#include "game/enemies/hit.h"

#include "engine/scene/game_object.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"

namespace game {

namespace {

// Whether the enemy behind the hit object is alive: its zombie controller (its own, or the one
// above a hit box), else its vehicle health.
struct Victim {
  engine::Ref<ZombieAiController> zombie;
  engine::Ref<HealthManager> vehicle;
  bool alive() const {
    if (const ZombieAiController* z = zombie.get()) return z->isAlvie();
    if (const HealthManager* v = vehicle.get()) return v->health > 0;
    return false;
  }
};

Victim victimOf(engine::GameObject& target) {
  Victim v;
  v.zombie = target.getComponent<ZombieAiController>();
  if (!v.zombie)
    if (const HitBox* box = target.getComponent<HitBox>()) v.zombie = box->controller();
  v.vehicle = target.getComponent<HealthManager>();
  return v;
}

}  // namespace

HitResult resolveHit(engine::GameObject& target, float power, const engine::Vec3& point) {
  // Handles: a death on the first entry may remove the object before the next.
  engine::Ref<engine::GameObject> ref = &target;
  const Victim victim = victimOf(target);
  const bool aliveBefore = victim.alive();
  HitResult result;
  if (auto* vehicle = target.getComponent<HealthManager>()) {
    vehicle->ApplyDamage(power);
    result.damaged = true;
  }
  if (engine::GameObject* t = ref.get())
    if (auto* zombie = t->getComponent<ZombieAiController>()) {
      zombie->ApplyDamage(power, point);
      result.damaged = true;
    }
  if (engine::GameObject* t = ref.get())
    if (auto* box = t->getComponent<HitBox>()) {
      result.head = box->isHead;
      box->ApplyDamage(power, point);
      result.damaged = true;
    }
  result.killed = result.damaged && aliveBefore && !victim.alive();
  return result;
}

bool applyHit(engine::GameObject& target, float power, const engine::Vec3& point) {
  return resolveHit(target, power, point).damaged;
}

}  // namespace game
