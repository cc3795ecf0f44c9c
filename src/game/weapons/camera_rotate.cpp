/*
 * Turns look input into view pitch and body heading, and keeps a third transform aligned with a
 * target. Pitch and yaw are held as plain angles, changed each frame, and then written to the
 * transforms, so outside changes to those angles do not last. The pitch side also owns the
 * pointer's lock state, which both look components read through their own `CaptureSettle` to drop
 * input after a change. Recoil enters the pitch by two ways: a running offset with a gradual
 * fall-back, and single kicks undone by a routine.
 */
#include "game/weapons/camera_rotate.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(camerarotate)
LC_DEFINE_CLASS(playerrotate)
LC_DEFINE_CLASS(rotationCopier)

LookSettings LookSettings::read(engine::World& world) {
  PlayerPrefsHandler prefs(world);
  LookSettings s;
  const float v = prefs.store().getFloat("lookSensitivity", 1);
  // The finite test comes first because a clamp passes NaN through, and a NaN would then spoil
  // every angle it is multiplied into.
  s.sensitivity = std::isfinite(v) ? std::clamp(v, 0.1f, 5.0f) : 1.0f;
  s.invert = prefs.GetBool("invertLook", false);
  return s;
}

// Counts calls, so each owner must call it at most once per frame. A change sets the count to 2:
// that call and the next return false, the third returns true.
bool CaptureSettle::lookAllowed(engine::World& world) {
  const bool locked = engine::Cursor::of(world).lockState == engine::CursorLockMode::Locked;
  if (locked != wasLocked) quiet = kQuietFrames;
  wasLocked = locked;
  if (quiet <= 0) return true;
  --quiet;
  return false;
}

// ---- pitch ---------------------------------------------------------------------------------

void camerarotate::describe(engine::ClassBuilder<camerarotate>& b) {
  using C = camerarotate;
  b.field("sensitivityY", &C::sensitivityY)
      .field("minimumY", &C::minimumY)
      .range(-90, 90)
      .field("maximumY", &C::maximumY)
      .range(-90, 90)
      .field("rotationY", &C::rotationY)
      .field("aimSens", &C::aimSens)
      .range(0, 100)
      .field("normalSens", &C::normalSens)
      .range(0, 100)
      .field("offsetY", &C::offsetY)
      .field("resetSpeed", &C::resetSpeed)
      .atLeast(0)
      .field("resetDelay", &C::resetDelay)
      .atLeast(0)
      .field("maxKickback", &C::maxKickback)
      .field("smoothFactor", &C::smoothFactor)
      .atLeast(1)
      .field("idleSway", &C::idleSway)
      .method("dorecoil", &C::dorecoil)
      .method("dorecoilOnDamage", &C::dorecoilOnDamage);
}

void camerarotate::onCreate() { settings_ = LookSettings::read(world()); }

void camerarotate::onStart() { originalRotation = transform().localRotation(); }

// Takes off or adds a single turn before limiting: 400 becomes 40, while 200 is not wrapped and
// ends at the maximum.
float camerarotate::ClampAngle(float angle, float min, float max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return std::clamp(angle, min, max);
}

void camerarotate::cursor() {
  engine::Input& input = engine::Input::of(world());
  if (input.getKeyDown(engine::Key::Escape)) stop = !stop;
  engine::Cursor& c = engine::Cursor::of(world());
  // The pointer is free on touch screens, while the game stands still (pause, revive offer,
  // result panels) and once Escape released it.
  const bool free =
      stop || input.pointerFromTouch() || world().time().timeScale() == 0 ||
      GameStateHandler::FromInstance(world(), false, [](auto& s) { return s.isLevelOver(); });
  c.lockState = free ? engine::CursorLockMode::Confined : engine::CursorLockMode::Locked;
  c.visible = free;
}

// Nothing updates the pointer once this component is off, so it is handed back free here rather
// than left locked.
void camerarotate::onDisable() {
  engine::Cursor& c = engine::Cursor::of(world());
  c.lockState = engine::CursorLockMode::None;
  c.visible = true;
}

void camerarotate::onUpdate() {
  // Must precede the look input, so that a lock change made in this frame is already seen by
  // `lookAllowed`.
  cursor();
  engine::Input& input = engine::Input::of(world());
  const float dt = world().time().deltaTime();
  const bool aim = input.getButton("Aim");
  sensitivityY = (aim ? aimSens : normalSens) * settings_.sensitivity;
  idleSway = aim ? 0 : 0.01f;
  const float axis = settle_.lookAllowed(world()) ? input.getAxisRaw("Mouse Y") : 0.0f;
  const float look = axis * (settings_.invert ? -1.0f : 1.0f) * sensitivityY;
  rotationY += look;
  // The fall-back never exceeds the kick still outstanding: at reset speed 1 and a frame of 0.02 s
  // it is 0.02, but only 0.01 if that is all that is left.
  float r = std::clamp(resetSpeed * dt, 0.0f, std::max(totalOffsetY, 0.0f));
  if (resetDelay > 0) {
    resetDelay = std::max(0.0f, resetDelay - dt);
    r = 0;
  }
  // The offset is added every frame until the sum reaches `maxKickback`; then it is cleared before
  // the pitch uses it, and the remaining delay is halved so the view settles sooner.
  if (totalOffsetY < maxKickback) {
    totalOffsetY += offsetY;
  } else {
    offsetY = 0;
    resetDelay *= 0.5f;
  }
  rotationY = ClampAngle(rotationY, minimumY, maximumY) + offsetY - r;
  // Pulling the view down counts as compensating the kick: with 0.5 outstanding, a look of -0.3
  // leaves 0.2 to fall back.
  if (look < 0) totalOffsetY += look;
  rotationY += std::sin(world().time().time()) * idleSway;
  totalOffsetY = std::max(totalOffsetY - r, 0.0f);
  const engine::Quat target = originalRotation * engine::quatAngleAxis(rotationY, {-1, 0, 0});
  // Outstanding kick makes the view follow faster. With a smooth factor of 2 and a frame of 0.02 s
  // the share is 0.25 at rest and 0.5 from a kick of 1 upwards. The inner maximum keeps the
  // clamp's bounds in order for factors below 1.
  const float s = std::clamp(totalOffsetY * smoothFactor, 1.0f, std::max(smoothFactor, 1.0f));
  const float t = std::clamp(s * dt * 25 / std::max(smoothFactor, 1e-3f), 0.0f, 1.0f);
  const engine::Quat smoothed = glm::slerp(transform().localRotation(), target, t);
  // Only the pitch is replaced; the local yaw and roll are written back as they were.
  const engine::Vec3 now = transform().localEulerAngles();
  const engine::Vec3 pitch = engine::eulerFromQuat(smoothed);
  transform().setLocalEulerAngles({pitch.x, now.y, now.z});
}

void camerarotate::dorecoil(float recoil) {
  rotationY += recoil;
  startRoutine(doderecoil(recoil));
}

void camerarotate::dorecoilOnDamage(float recoil) {
  rotationY += world().time().deltaTime() * recoil * 20;
  startRoutine(doderecoil(recoil));
}

engine::Routine camerarotate::doderecoil(float recoil) {
  // The delay grows with the kick and the frame time: a recoil of 5 at 0.02 s waits 0.1 s.
  co_await engine::waitSeconds(world().time().deltaTime() * std::abs(recoil));
  rotationY -= recoil;
}

// ---- yaw -----------------------------------------------------------------------------------

void playerrotate::describe(engine::ClassBuilder<playerrotate>& b) {
  b.field("sensitivityX", &playerrotate::sensitivityX)
      .range(0, 100)
      .field("aimSensitivityX", &playerrotate::aimSensitivityX)
      .range(0, 100)
      .field("ladderTurnSpeed", &playerrotate::ladderTurnSpeed)
      .range(0, 100);
}

void playerrotate::onCreate() {
  settings_ = LookSettings::read(world());
  // Starts from the heading the body was placed with, so the first update does not snap it to
  // zero.
  yaw_ = transform().eulerAngles().y;
}

void playerrotate::onUpdate() {
  engine::Input& input = engine::Input::of(world());
  const float dt = world().time().deltaTime();
  // A ladder direction with no horizontal part has no heading, so the mouse keeps control in that
  // case.
  if (climbing && glm::length(engine::Vec3(ladderforward.x, 0, ladderforward.z)) > 1e-4f) {
    const float want = glm::degrees(std::atan2(ladderforward.x, ladderforward.z));
    // Takes the short way round: from -170 to 170 the difference is -20, not 340. At turn speed 5
    // and a frame of 0.02 s, a tenth of it is closed.
    float delta = std::remainder(want - yaw_, 360.0f);
    yaw_ += delta * std::clamp(ladderTurnSpeed * dt, 0.0f, 1.0f);
  } else {
    const float sens = input.getButton("Aim") ? aimSensitivityX : sensitivityX;
    if (settle_.lookAllowed(world()))
      yaw_ += input.getAxisRaw("Mouse X") * sens * settings_.sensitivity;
  }
  // Keeps the angle within half a turn either way, so long play does not wear down its precision.
  yaw_ = std::remainder(yaw_, 360.0f);
  transform().setRotation(engine::quatFromEuler({0, yaw_, 0}));
}

// ---- the copier ----------------------------------------------------------------------------

void rotationCopier::describe(engine::ClassBuilder<rotationCopier>& b) {
  b.field("target", &rotationCopier::target);
}

void rotationCopier::onEnable() { startRoutine(check()); }

// Does one copy and then starts itself again; an absent target skips the copy but not the restart,
// so copying resumes if a target is set later.
engine::Routine rotationCopier::check() {
  co_await engine::waitSeconds(kInterval);
  if (engine::Transform* t = target.get()) {
    const engine::Vec3 e = t->eulerAngles();
    transform().setEulerAngles({kPitch, e.y, e.z});
  }
  startRoutine(check());
}

}  // namespace game
