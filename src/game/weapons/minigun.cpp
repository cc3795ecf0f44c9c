/*
 * Spins the barrels up and down and ties the servo sound and the permission to fire to that spin.
 * poseChosen() sets the targets, afterFieldsOfView() eases the current spin and pitch toward them,
 * and afterRotation() turns the result into sound and canfire_. Despite their names, wantedspeed
 * and wantedpitch are the current values, while barrelsrotatespeed and pitchspeed are the targets.
 */
#include "game/weapons/minigun.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(minigun)

void minigun::describe(engine::ClassBuilder<minigun>& b) {
  describeFirearm(b, Lacks::EjectShellAnim | Lacks::ClipShell);
  b.field("servoAudioSource", &minigun::servoAudioSource)
      .field("servosound", &minigun::servosound)
      .field("barrels", &minigun::barrels)
      .field("barrelrotatedirection", &minigun::barrelrotatedirection)
      .field("barrelsrotatespeed", &minigun::barrelsrotatespeed)
      .range(0, 100000)
      .field("wantedspeed", &minigun::wantedspeed)
      .range(0, 100000)
      .field("wantedpitch", &minigun::wantedpitch)
      .range(0, 10)
      .field("pitchspeed", &minigun::pitchspeed)
      .range(0, 10)
      .field("nextshot", &minigun::nextshot)
      .field("shotinterval", &minigun::shotinterval)
      .field("isAiming", &minigun::isAiming);
}

bool minigun::aimRequested() const {
  // The "Aim" button is not read: the gun spins whenever it is held ready (isAiming).
  return isAiming || engine::Input::of(world()).getAxisRaw("Aim") > engine::Input::kPressThreshold;
}

void minigun::poseChosen(Pose pose) {
  switch (pose) {
    // Putting the gun away keeps the targets of the pose before it.
    case Pose::PutAway: break;
    case Pose::Running:
    case Pose::Resting:
      pitchspeed = kIdlePitch;
      barrelsrotatespeed = 0;
      break;
    case Pose::Aiming:
      pitchspeed = kAimedPitch;
      // Must stay above kFireSpin: the spin closes in on its target from below, so a target of 500
      // would hardly be reached. From rest toward 600 it passes 500 after about 0.9 seconds.
      barrelsrotatespeed = kAimedSpin;
      break;
  }
}

void minigun::afterFieldsOfView(float dt) {
  // Share of the remaining gap closed in this step: 0.04 for 0.02 seconds, so a spin of 0 becomes
  // 24. The clamp keeps a step longer than half a second from overshooting.
  const float k = std::clamp(2 * dt, 0.0f, 1.0f);
  wantedspeed += (barrelsrotatespeed - wantedspeed) * k;
  wantedpitch += (pitchspeed - wantedpitch) * k;
  if (engine::AudioSource* s = servoAudioSource.get()) s->pitch = wantedpitch;
  if (engine::Transform* b = barrels.get()) b->rotate(barrelrotatedirection * (dt * wantedspeed));
}

void minigun::afterRotation(float) {
  engine::AudioSource* servo = servoAudioSource.get();
  // The easing only creeps toward zero, so a small threshold decides when the servo stops, about
  // 3.7 seconds after leaving 600.
  if (wantedspeed >= kServoSpin) {
    if (servo && servosound && servo->isActiveAndEnabled() && !servo->isPlaying()) {
      servo->setClip(servosound);
      servo->loop = true;
      servo->Play();
    }
    // Set whether or not a servo source is assigned, so the sound is optional for firing.
    canfire_ = wantedspeed >= kFireSpin;
  } else if (servo && servo->isPlaying()) {
    servo->Stop();
  }
}

void minigun::fire() { fireRound(); }

void minigun::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  startRoutine(refillDuring(reloadWait(lengthOf(reloadAnim))));
  playOnce(myAudioSource, reloadSound);
  playReload(reloadAnim);
}

}  // namespace game
