// Parameter names of the vehicle gun rig's animation state machines: the gun itself and the
// shell ejector (the registry's shellAnimation) both fire "Shoot" once per shot.
#pragma once

namespace game::gun_anim {

inline constexpr char kShoot[] = "Shoot";  // trigger

}  // namespace game::gun_anim
