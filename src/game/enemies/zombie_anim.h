// Parameter names of the zombie rig's animation state machine, as the enemy templates' animator
// controllers name them.
#pragma once

namespace game::zombie_anim {

inline constexpr char kInitialized[] = "Initialized";  // yes/no: set at creation
inline constexpr char kZombieType[] = "zombieType";    // integer: the animation set
inline constexpr char kIdle[] = "idle";                // triggers
inline constexpr char kWalk[] = "walk";
inline constexpr char kRun[] = "run";
inline constexpr char kAttack[] = "attack";
inline constexpr char kDamage[] = "damage";
inline constexpr char kDeath[] = "death";
inline constexpr char kAttackCount[] = "attackCount";  // integer: 0 -> 1 -> 2 -> 0 per strike
inline constexpr char kDamageCount[] = "damageCount";  // integer: 0 <-> 1 per hit

}  // namespace game::zombie_anim
