// The hit path of the crosshair gun (and the bot): damage goes to every health component the hit
// object carries (vehicle health, zombie controller, body-part hit box), independently.
#pragma once

#include "engine/core/math.h"

namespace engine {
class GameObject;
}

namespace game {

/// Damages `target` through each of HealthManager (no hit point), ZombieAiController and HitBox
/// (with the hit point) that it carries. Returns whether anything took the damage.
bool applyHit(engine::GameObject& target, float power, const engine::Vec3& point);

}  // namespace game
