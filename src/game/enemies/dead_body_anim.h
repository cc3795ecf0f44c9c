// Parameter names of the dead bodies' animation state machine (DeadAnimationChooser).
#pragma once

namespace game::dead_body_anim {

inline constexpr char kLeftLean[] = "Leftlean";    // trigger
inline constexpr char kRightLean[] = "Rightlean";  // trigger

}  // namespace game::dead_body_anim
