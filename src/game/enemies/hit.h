// The hit path of the crosshair gun (and the bot): damage goes to every health component the hit
// object carries (vehicle health, zombie controller, body-part hit box), independently.
#pragma once

#include "engine/core/math.h"

namespace engine {
class GameObject;
}

namespace game {

/// What one hit did.
struct HitResult {
  bool damaged = false;  // a health component took the damage
  bool head = false;     // through a hit box marked as a head
  bool killed = false;   // the enemy hit was alive before and is not after
};

/// Damages `target` through each of HealthManager (no hit point), ZombieAiController and HitBox
/// (with the hit point) that it carries, and says what it did.
HitResult resolveHit(engine::GameObject& target, float power, const engine::Vec3& point);

/// resolveHit, answering only whether anything took the damage.
bool applyHit(engine::GameObject& target, float power, const engine::Vec3& point);

}  // namespace game
