/*
 * Equips the player's vehicle with its selected gun, turns the camera by dragging, and runs the
 * cut-scene camera and explosion sounds. The vehicle and the look camera enter themselves in the
 * shared GameObjectsContainer at creation; the cut-scene camera reaches the weapon camera through
 * the same container. The look is held as yaw and pitch and is read back from the transform only
 * when something else has turned it.
 */
#include "game/scenery/vehicle.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/crosshair_gun.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(PlayerCarController)
LC_DEFINE_CLASS(CameraMovement)
LC_DEFINE_CLASS(CutSceneFollowCamera)
LC_DEFINE_CLASS(CarExplodeSoundHandler)

// ---- the vehicle ---------------------------------------------------------------------------

void PlayerCarController::describe(engine::ClassBuilder<PlayerCarController>& b) {
  b.field("GunsReferences", &PlayerCarController::GunsReferences);
}

// Null until onCreate has run, and afterwards if the vehicle has no guns or the selected slot is
// empty.
Gun* PlayerCarController::currentGun() const { return currentGun_.get(); }

void PlayerCarController::onCreate() {
  GameObjectsContainer::WithInstance(world(),
                                     [&](GameObjectsContainer& r) { r.player = &gameObject(); });
  CurrentSelectedGunIndex_ = PlayerPrefsHandler(world()).CurrentSelectedGun();
  const int32_t count = static_cast<int32_t>(GunsReferences.size());
  if (count > 0 && (CurrentSelectedGunIndex_ < 0 || CurrentSelectedGunIndex_ >= count)) {
    // A stored gun this vehicle does not carry (edited progress): the first gun serves.
    world().log().warning(
        fmt::format("vehicle has no gun {}; using gun 0", CurrentSelectedGunIndex_));
    // Changes only this vehicle's copy; the stored selection is not written back.
    CurrentSelectedGunIndex_ = 0;
  }
  // Switches the selected gun on and the others off: with three guns and index 1, guns 0 and 2 go
  // inactive. Empty slots are skipped.
  for (int32_t i = 0; i < count; ++i)
    if (Gun* g = GunsReferences[static_cast<size_t>(i)].get())
      g->gameObject().setActive(i == CurrentSelectedGunIndex_);
  if (count > 0) currentGun_ = GunsReferences[static_cast<size_t>(CurrentSelectedGunIndex_)];
}

// ---- drag to look --------------------------------------------------------------------------

void CameraMovement::describe(engine::ClassBuilder<CameraMovement>& b) {
  b.field("turnSpeed", &CameraMovement::turnSpeed).atLeast(0);
}

void CameraMovement::onCreate() {
  GameObjectsContainer::WithInstance(
      world(), [&](GameObjectsContainer& r) { r.playerCamera = getComponent<engine::Camera>(); });
  // Brings the designer's rotation within the limits and fills written_, which onLateUpdate
  // compares against.
  setLook(lookOf(transform().localRotation()));
}

// Wrapping must precede clamping: 540 degrees points the same way as 180, but unwrapped it would
// simply be cut to a limit. Positive pitch looks down, hence the negated upward limit.
CameraMovement::Look CameraMovement::clampLook(Look look) {
  // Not-a-number (bad content) looks straight back, level.
  const float yaw = std::isfinite(look.yaw) ? engine::wrapDegrees(look.yaw) : 180.0f;
  const float pitch = std::isfinite(look.pitch) ? look.pitch : 0.0f;
  return {std::clamp(yaw, kMinYaw, kMaxYaw), std::clamp(pitch, -kMaxPitchUp, kMaxPitchDown)};
}

// Derives the angles from where the rotated forward vector points: (1, 0, 0) gives yaw 90, and a
// vector falling as much as it advances gives pitch 45. Roll is lost, and rotationOf sets it to 0.
CameraMovement::Look CameraMovement::lookOf(const engine::Quat& rotation) {
  const engine::Vec3 f = rotation * engine::kVecForward;
  const float flat = std::hypot(f.x, f.z);
  return {glm::degrees(std::atan2(f.x, f.z)), glm::degrees(std::atan2(-f.y, flat))};
}

engine::Quat CameraMovement::rotationOf(Look look) {
  return engine::quatFromEuler({look.pitch, look.yaw, 0});
}

// All turns go through here, so the limits hold and written_ matches the last rotation set.
void CameraMovement::setLook(Look look) {
  look_ = clampLook(look);
  written_ = rotationOf(look_);
  transform().setLocalRotation(written_);
}

void CameraMovement::onLateUpdate() {
  // Something else turned the camera (a cut scene, a test): its direction is the new state.
  if (const engine::Quat now = transform().localRotation(); now != written_) setLook(lookOf(now));
  engine::Input& input = engine::Input::of(world());
  const engine::Vec2 pointer = input.mousePosition();
  // The origin stays where the press began, so holding the pointer still away from it keeps the
  // camera turning.
  if (input.getMouseButtonDown(0)) {
    mouseOrigin = {pointer.x, pointer.y, 0};
    isRotating = true;
  }
  if (!input.getMouseButton(0)) {
    isRotating = false;
    return;
  }
  // A button already held when this component first sees it has no recorded origin, so it turns
  // nothing.
  if (!isRotating) return;
  // The drag's offset in viewport units: the further from where it went down, the faster.
  engine::Camera* cam = engine::Camera::main(world());
  const engine::Vec3 delta{pointer.x - mouseOrigin.x, pointer.y - mouseOrigin.y, 0};
  const engine::Vec3 v = cam ? cam->screenToViewportPoint(delta) : delta;
  // Applied every frame: an offset of (0.1, 0.05) at turnSpeed 4 adds 0.4 to yaw and takes 0.2
  // from pitch, so dragging up looks up.
  setLook({look_.yaw + v.x * turnSpeed, look_.pitch - v.y * turnSpeed});
}

// ---- cut scenes and sounds ------------------------------------------------------------------

void CutSceneFollowCamera::describe(engine::ClassBuilder<CutSceneFollowCamera>& b) {
  b.field("targetPosition", &CutSceneFollowCamera::targetPosition)
      .field("waitTime", &CutSceneFollowCamera::waitTime)
      .atLeast(0)
      .field("hideWhileShown", &CutSceneFollowCamera::hideWhileShown)
      .maxCount(16);
}

void CutSceneFollowCamera::setWeaponCamera(bool on) {
  GameObjectsContainer::WithInstance(world(), [&](GameObjectsContainer& r) {
    if (engine::Camera* cam = r.weaponCamera.get()) cam->setEnabled(on);
  });
}

// Records only the objects it switches off itself, so onDisable does not reveal ones that were
// already hidden.
void CutSceneFollowCamera::onEnable() {
  setWeaponCamera(false);
  for (const engine::Ref<engine::GameObject>& ref : hideWhileShown)
    if (engine::GameObject* o = ref.get(); o && o->activeSelf()) {
      o->setActive(false);
      hidden_.emplace_back(o);
    }
}

void CutSceneFollowCamera::onDisable() {
  setWeaponCamera(true);
  for (const engine::Ref<engine::GameObject>& ref : hidden_)
    if (engine::GameObject* o = ref.get()) o->setActive(true);
  // Emptied so that the next cut scene starts with a fresh record.
  hidden_.clear();
}

void CutSceneFollowCamera::onFixedUpdate() {
  const engine::Transform* target = targetPosition.get();
  if (!target) return;
  // waitTime acts as a rate, not a delay: 2 with a step of 0.02 s covers 0.04 of the remaining
  // way, so the camera slows as it nears the target.
  transform().setPosition(engine::slerpPoints(transform().position(), target->position(),
                                              waitTime * world().time().deltaTime()));
}

void CarExplodeSoundHandler::describe(engine::ClassBuilder<CarExplodeSoundHandler>& b) {
  b.field("audioClips", &CarExplodeSoundHandler::audioClips)
      .field("audioSource", &CarExplodeSoundHandler::audioSource);
}

// Plays one random clip each time the object is enabled. The empty list is ruled out first, since
// it offers no valid index.
void CarExplodeSoundHandler::onEnable() {
  engine::AudioSource* source = audioSource.get();
  if (!source || audioClips.empty()) return;
  const int32_t i = world().random().range(0, static_cast<int32_t>(audioClips.size()));
  source->setClip(audioClips[static_cast<size_t>(i)]);
  source->Play();
}

}  // namespace game
