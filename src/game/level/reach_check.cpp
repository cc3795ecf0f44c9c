/*
 * Checks that each drive-by level only sends enemies where the vehicle's gunner can hit them.
 * checkReach takes the camera seat from the gameplay scene once, re-expresses it for the start
 * point of each listed vehicle level, and hands it to a LevelReach, which turns waves, lanes and
 * aircraft points into level-space points. Those go through outOfReach, which gives the first
 * reason a point cannot be hit, and that reason becomes a content report. The geometry is compared
 * in the level root's space, so seat and points must both be converted to it first.
 */
#include "game/level/reach_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/content/content_library.h"
#include "engine/render/render.h"
#include "engine/scene/game_object.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/level_controller.h"
#include "game/scenery/vehicle.h"
#include "game/state/game_state.h"
#include "game/state/scene_names.h"

namespace game {

namespace {

// The middle of a ground enemy's body above the point it stands on: where a gun aims.
constexpr float kGroundAimHeight = 0.9f;
// Points taken around a stopping circle.
constexpr int kCirclePoints = 16;

// The seat of the vehicle rig in the rig's own space, found once in the gameplay scene.
struct RigSeat {
  // Camera position and yaw frame relative to the rig, so that they can be carried over to
  // whatever start point a level gives the rig.
  engine::Vec3 cameraInRig{0, 0, 0};
  engine::Quat frameInRig{1, 0, 0, 0};
  float range = 100;
};

// Returns nothing when the player, the camera or its CameraMovement is absent; checkReach then
// ends without checking a level.
std::optional<RigSeat> rigSeat(const GameObjectsContainer& registry) {
  const engine::GameObject* player = registry.player.get();
  const engine::Camera* camera = registry.playerCamera.get();
  if (!player || !camera || !camera->getComponent<CameraMovement>()) return std::nullopt;
  // The level places the player's parent (the rig) at its start point.
  const engine::Transform& rig =
      player->transform().parent() ? *player->transform().parent() : player->transform();
  const engine::Transform& view = camera->transform();
  // The frame comes from the camera's parent, not from the camera, whose own rotation would mix
  // the current view direction into it. A camera without a parent turns in world axes, hence the
  // identity.
  const engine::Quat parent = view.parent() ? view.parent()->rotation() : engine::Quat(1, 0, 0, 0);
  RigSeat seat;
  seat.cameraInRig = rig.inverseTransformPoint(view.position());
  // Undoing the rig's rotation leaves only the turn between rig and camera parent; checkReach
  // later puts the level's start rotation in front of it.
  seat.frameInRig = glm::inverse(rig.rotation()) * parent;
  float range = std::numeric_limits<float>::max();
  for (const Gun* gun : player->getComponentsInChildren<Gun>(true))
    range = std::min(range, gun->range);
  // The shortest range counts, so an accepted point is within range of every gun found: ranges of
  // 80 and 120 give 80. With no gun the start value is still there and 100 is used.
  seat.range = range == std::numeric_limits<float>::max() ? 100.0f : range;
  return seat;
}

// Position relative to the level root, so the result does not depend on where the template itself
// stands.
engine::Vec3 inLevel(const engine::Transform& root, const engine::Transform& t) {
  return root.inverseTransformPoint(t.position());
}

// Checks the points of one level against one seat and reports them under that level's file and
// root name.
class LevelReach {
 public:
  LevelReach(engine::ContentLibrary& lib, const std::string& file, const engine::GameObject& root,
             GunnerSeat seat)
      : lib_(lib), file_(file), root_(root), seat_(seat) {}

  /// `bossStop`: the stopping distance the boss keeps (its own), 0 without a boss.
  void checkGround(const std::vector<Waves>& waves, float bossStop) {
    // Wave and lane indices in the reported field names count from 0, in the order of the level's
    // lists. Empty references are skipped without a report.
    for (size_t i = 0; i < waves.size(); ++i) {
      const Waves& w = waves[i];
      const std::string wave = fmt::format("enemiesWaves[{}].", i);
      if (const engine::Transform* target = w.targetPositionForThisWave.get()) {
        const engine::Vec3 c = inLevel(root_.transform(), *target);
        // The centre is checked along with the circle, and first, so it is the point named when
        // both are out of reach.
        std::vector<engine::Vec3> points{c};
        // The boss keeps its own stopping distance and goes for the target of its wave.
        const float r = std::max({w.stopingDistance, bossStop, 0.0f});
        // Sixteen points, 22.5 degrees apart: k = 0 lies at +z, k = 4 at +x. The radius is the
        // larger stopping distance, so 6 for the wave and 9 for the boss give 9; a radius of 0
        // leaves the centre alone.
        for (int k = 0; k < kCirclePoints && r > 0; ++k) {
          const float a = 2.0f * glm::pi<float>() * static_cast<float>(k) / kCirclePoints;
          points.push_back(c + engine::Vec3(std::sin(a) * r, 0, std::cos(a) * r));
        }
        checkPoints(wave + "targetPositionForThisWave",
                    fmt::format("the stopping circle ({} m) around the target", r), points, true);
      }
      for (size_t j = 0; j < w.pointsToInstantiateGroundEnemies.size(); ++j)
        if (const engine::Transform* lane = w.pointsToInstantiateGroundEnemies[j].get())
          checkPoints(fmt::format("{}pointsToInstantiateGroundEnemies[{}]", wave, j), "the lane",
                      {inLevel(root_.transform(), *lane)}, true);
    }
  }

  // Aircraft points are taken as they stand, without the aim height that ground points get.
  void checkAircraft(const std::vector<engine::Ref<engine::Transform>>& points) {
    for (size_t j = 0; j < points.size(); ++j)
      if (const engine::Transform* p = points[j].get())
        checkPoints(fmt::format("pointsToInstantiatePlaneEnemies[{}]", j), "the aircraft point",
                    {inLevel(root_.transform(), *p)}, false);
  }

 private:
  // `what` opens the message and `field` is the path below LevelController that the report points
  // to.
  void checkPoints(const std::string& field, const std::string& what,
                   const std::vector<engine::Vec3>& points, bool ground) {
    // Each point is a copy, so raising it leaves the caller's list alone. The reported coordinates
    // include the raise: a ground point at height 0 is shown at 0.9.
    for (engine::Vec3 p : points) {
      if (ground) p.y += kGroundAimHeight;
      if (const auto why = outOfReach(seat_, p)) {
        lib_.report({file_, root_.name(), "LevelController." + field,
                     fmt::format("{} reaches ({:.1f}, {:.1f}, {:.1f}), out of the gun's reach "
                                 "from the gunner's seat: {}",
                                 what, p.x, p.y, p.z, *why)});
        return;  // one problem per field
      }
    }
  }

  engine::ContentLibrary& lib_;
  // Held by reference, like the library and the root: the string must outlive this object, so a
  // temporary must not be passed in.
  const std::string& file_;
  const engine::GameObject& root_;
  GunnerSeat seat_;
};

void checkReach(engine::ContentLibrary& lib) {
  // Without the gameplay scene's roots there is no rig to measure, and the check ends quietly.
  const std::vector<engine::GameObject*>* roots = lib.sceneRoots(kGamePlayScene);
  if (!roots) return;
  const GameObjectsContainer* registry = nullptr;
  // The first registry found wins; later ones are ignored.
  for (engine::GameObject* root : *roots)
    for (GameObjectsContainer* r : root->getComponentsInChildren<GameObjectsContainer>(true))
      registry = registry ? registry : r;
  if (!registry) return;
  const std::optional<RigSeat> rig = rigSeat(*registry);
  if (!rig) return;  // no drag-to-look gunner: nothing of this kind to check
  for (const std::string& path : lib.loadedTemplates()) {
    engine::GameObject* root = lib.templateRoot(path);
    const LevelController* level = root ? root->getComponent<LevelController>() : nullptr;
    if (!level) continue;
    // Levels are matched by object identity: a template counts only when levelsList refers to this
    // very root.
    const bool listed =
        std::any_of(registry->levelsList.begin(), registry->levelsList.end(),
                    [&](const engine::Ref<engine::GameObject>& l) { return l.get() == root; });
    // On foot the player walks and turns all round: the gunner's seat does not apply.
    if (!listed || level->playerRig != LevelController::PlayerRig::Vehicle) continue;
    // Where the level puts the rig, in the level's own space.
    engine::Vec3 start{0, 0, 0};
    // A level without playerPositionToSet is checked with the rig at the level's origin, unturned.
    engine::Quat startRotation{1, 0, 0, 0};
    if (const engine::Transform* s = level->playerPositionToSet.get()) {
      start = inLevel(root->transform(), *s);
      startRotation = glm::inverse(root->transform().rotation()) * s->rotation();
    }
    // The camera offset is turned with the rig before it is added: a start at (0, 0, 20) turned by
    // 180 degrees about y, with the camera at (0, 2, 1) in the rig, gives a seat at (0, 2, 19).
    const GunnerSeat seat{start + startRotation * rig->cameraInRig, startRotation * rig->frameInRig,
                          rig->range};
    const std::string file = "templates/" + path + ".json";
    LevelReach reach(lib, file, *root, seat);
    // The largest stopping distance among the boss's controllers; it stays 0 unless the level is
    // flagged as a boss level and has a boss set.
    float bossStop = 0;
    if (const engine::GameObject* boss = level->isBossInThisLevel ? level->boss.get() : nullptr)
      for (const ZombieAiController* z : boss->getComponentsInChildren<ZombieAiController>(true))
        bossStop = std::max(bossStop, z->stopingDistance);
    reach.checkGround(level->enemiesWaves, bossStop);
    reach.checkAircraft(level->pointsToInstantiatePlaneEnemies);
  }
}

}  // namespace

// Distance, yaw and pitch are tested in that order and only the first failure is returned. The
// limits themselves are still within reach, since the comparisons are strict.
std::optional<std::string> outOfReach(const GunnerSeat& seat, const engine::Vec3& point) {
  // The point as seen from the seat, in the axes the yaw turns in.
  const engine::Vec3 d = glm::inverse(seat.frame) * (point - seat.position);
  const float flat = std::hypot(d.x, d.z);
  const float distance = glm::length(d);
  // Yaw as the camera counts it: 180 straight back, 90 and 270 to the sides.
  float yaw = glm::degrees(std::atan2(d.x, d.z));
  // atan2 gives -180 to 180, while the limits count from 0 to 360: a point at -x comes out as -90
  // and becomes 270.
  if (yaw < 0) yaw += 360;
  // A point 5 m below and 5 m out gives 45 degrees; one above the seat gives a negative pitch,
  // which the last test negates.
  const float pitch = glm::degrees(std::atan2(-d.y, flat));  // positive down
  if (distance > seat.range)
    return fmt::format("{:.1f} m away, beyond the guns' range of {:.0f} m", distance, seat.range);
  // Straight above or below the seat the yaw has no meaning, so only the pitch decides there. In
  // the message, the remainder turns a yaw of 359.7, rounded to 360, into 0.
  if (flat > 1e-4f && (yaw < CameraMovement::kMinYaw || yaw > CameraMovement::kMaxYaw))
    return fmt::format("at a yaw of {} degrees, where the view cannot turn ({:.0f} to {:.0f})",
                       std::lround(yaw) % 360, CameraMovement::kMinYaw, CameraMovement::kMaxYaw);
  if (pitch > CameraMovement::kMaxPitchDown)
    return fmt::format("{:.0f} degrees down, below the {:.0f} the view can look down", pitch,
                       CameraMovement::kMaxPitchDown);
  if (-pitch > CameraMovement::kMaxPitchUp)
    return fmt::format("{:.0f} degrees up, above the {:.0f} the view can look up", -pitch,
                       CameraMovement::kMaxPitchUp);
  return std::nullopt;
}

// checkReach keeps no state between runs; it reads all it needs from the library it is given.
void addReachCheck(engine::ContentLibrary& library) { library.addValidator(&checkReach); }

}  // namespace game
