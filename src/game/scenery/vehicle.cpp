#include "game/scenery/vehicle.h"

#include <fmt/format.h>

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
    CurrentSelectedGunIndex_ = 0;
  }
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
}

engine::Vec3 CameraMovement::clampLook(const engine::Vec3& e) {
  const float yaw = std::clamp(engine::wrapDegrees(e.y), 90.0f, 270.0f);
  float pitch = engine::wrapDegrees(e.x);
  if (pitch >= 30 && pitch < 300)
    pitch = 30;
  else if (pitch >= 300 && pitch < 350)
    pitch = 350;
  return {pitch, yaw, e.z};
}

void CameraMovement::onLateUpdate() {
  engine::Input& input = engine::Input::of(world());
  const engine::Vec2 pointer = input.mousePosition();
  if (input.getMouseButtonDown(0)) {
    mouseOrigin = {pointer.x, pointer.y, 0};
    isRotating = true;
  }
  if (!input.getMouseButton(0)) {
    isRotating = false;
    return;
  }
  if (!isRotating) return;
  // The drag's offset in viewport units: the further from where it went down, the faster.
  engine::Camera* cam = engine::Camera::main(world());
  const engine::Vec3 delta{pointer.x - mouseOrigin.x, pointer.y - mouseOrigin.y, 0};
  const engine::Vec3 v = cam ? cam->screenToViewportPoint(delta) : delta;
  engine::Transform& t = transform();
  t.rotateAround(t.position(), t.right(), -v.y * turnSpeed);
  t.rotateAround(t.position(), engine::kVecUp, v.x * turnSpeed);
  t.setLocalEulerAngles(clampLook(t.localEulerAngles()));
}

// ---- cut scenes and sounds ------------------------------------------------------------------

void CutSceneFollowCamera::describe(engine::ClassBuilder<CutSceneFollowCamera>& b) {
  b.field("targetPosition", &CutSceneFollowCamera::targetPosition)
      .field("waitTime", &CutSceneFollowCamera::waitTime)
      .atLeast(0);
}

void CutSceneFollowCamera::setWeaponCamera(bool on) {
  GameObjectsContainer::WithInstance(world(), [&](GameObjectsContainer& r) {
    if (engine::Camera* cam = r.weaponCamera.get()) cam->setEnabled(on);
  });
}

void CutSceneFollowCamera::onEnable() { setWeaponCamera(false); }
void CutSceneFollowCamera::onDisable() { setWeaponCamera(true); }

void CutSceneFollowCamera::onFixedUpdate() {
  const engine::Transform* target = targetPosition.get();
  if (!target) return;
  transform().setPosition(engine::slerpPoints(transform().position(), target->position(),
                                              waitTime * world().time().deltaTime()));
}

void CarExplodeSoundHandler::describe(engine::ClassBuilder<CarExplodeSoundHandler>& b) {
  b.field("audioClips", &CarExplodeSoundHandler::audioClips)
      .field("audioSource", &CarExplodeSoundHandler::audioSource);
}

void CarExplodeSoundHandler::onEnable() {
  engine::AudioSource* source = audioSource.get();
  if (!source || audioClips.empty()) return;
  const int32_t i = world().random().range(0, static_cast<int32_t>(audioClips.size()));
  source->setClip(audioClips[static_cast<size_t>(i)]);
  source->Play();
}

}  // namespace game
