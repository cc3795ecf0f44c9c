// Animator parameters of the on-foot player's weapon and head rigs (set on both every frame).
#pragma once

namespace game::player_anim {

inline constexpr const char* kGrounded = "grounded";  // yes/no: the body stands on ground
inline constexpr const char* kSpeed = "speed";        // float: damped horizontal speed
inline constexpr const char* kJump = "jump";          // yes/no: a jump started this frame

}  // namespace game::player_anim
