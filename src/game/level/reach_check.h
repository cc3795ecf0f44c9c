// The reach check of content check: every place a level sends its enemies to (the ground waves'
// targets with their stopping circles, the ground lanes, the aircraft points) must lie where the
// gunner's view can turn and the guns reach, seen from the seat the level puts the player in.
// An enemy the gun cannot turn to would strike the convoy with nothing to be done.
#pragma once

#include <optional>
#include <string>

#include "engine/core/math.h"

namespace engine {
class ContentLibrary;
}

namespace game {

/// The gunner's seat in a level: the camera's position and the frame its yaw turns in (the
/// vehicle's), in the level's own space, and the shortest range of the vehicle's guns.
struct GunnerSeat {
  engine::Vec3 position{0, 0, 0};
  engine::Quat frame{1, 0, 0, 0};
  float range = 100;
};

/// Why `point` (level space) is out of the seat's reach, or nothing when the gun can aim at it.
std::optional<std::string> outOfReach(const GunnerSeat& seat, const engine::Vec3& point);

/// Adds the reach check for the levels of the gameplay scene's vehicle rig (a scene without the
/// drag-to-look camera has nothing to check).
void addReachCheck(engine::ContentLibrary& library);

}  // namespace game
