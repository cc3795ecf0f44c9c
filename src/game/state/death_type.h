// How an enemy killed by the weapon in hand dies (the weapon writes it into the live state; the
// zombie controller names it ZombieAiController::DeathType).
#pragma once

#include <cstdint>

namespace game {

enum class DeathType : int32_t { Animation = 0, Ragdoll = 1 };

}  // namespace game
