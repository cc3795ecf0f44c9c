/*
 * Fires and reloads a bolt-action rifle with its own routines in place of the shared shot helpers.
 * fire() either starts setfire() or, on an empty clip, asks for a reload; shotRunning_ blocks a
 * second shot until the bolt has been worked. reload() starts setreload(), which keeps switching,
 * climbing and aiming off until its closing bolt clip ends.
 */
#include "game/weapons/sniper.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/weapons/raycast_fire.h"

namespace game {

LC_DEFINE_CLASS(sniper)

void sniper::describe(engine::ClassBuilder<sniper>& b) { describeFirearm(b); }

void sniper::fire() {
  if (currentammo <= 0) {
    reload();
    return;
  }
  if (clipPlaying() || shotRunning_) return;
  startRoutine(setfire());
  // The reload waits for the shot's clips; the empty-clip step of later frames starts it.
  if (currentammo <= 0) reload();
}

engine::Routine sniper::setfire() {
  // Kept because currentammo drops below: a shot fired with 2 loaded works the bolt, one fired
  // with 1 does not.
  const int32_t before = currentammo;
  shotRunning_ = true;
  startRoutine(flashthemuzzle());
  if (raycastfire* f = firer()) {
    // Set before the rays are cast, because the tracer starts from currentmuzzle.
    f->currentmuzzle = muzzle;
    for (int32_t i = 0; i < f->projectilecount; ++i) f->firebullet();
  }
  kick();
  recoilView();
  playFireSound();
  play(fireAnim);
  --currentammo;
  ++shotsFired_;
  co_await engine::waitSeconds(lengthOf(fireAnim));
  if (before > 1) {  // the last bullet is not followed by a bolt action
    play(ejectshellAnim);
    playOnce(myAudioSource, readySound);
    startRoutine(ejectshell(shellejectdelay));
    co_await engine::waitSeconds(lengthOf(ejectshellAnim));
  }
  shotRunning_ = false;
}

void sniper::reload() {
  if (clipPlaying() || !canreload_ || isreloading_) return;
  startRoutine(setreload());
  startRoutine(deactivateShell(lengthOf(reloadAnim) / 2));
  playOnce(myAudioSource, reloadSound);
  play(reloadAnim, weaponSpecs.reloadSpeed);
}

engine::Routine sniper::setreload() {
  const float t = lengthOf(reloadAnim);  // the clip's own length, whatever its playing speed
  setCanSwitch(false);
  isreloading_ = true;
  setCanClimb(false);
  canaim_ = false;
  // With a 3 second clip, the magazine is refilled at 1.5 s and the bolt action starts at 3 s.
  co_await engine::waitSeconds(t / 2);
  refillClip();
  co_await engine::waitSeconds(t / 2);
  playOnce(myAudioSource, readySound);
  play(ejectshellAnim);
  co_await engine::waitSeconds(lengthOf(ejectshellAnim));
  setCanClimb(true);
  isreloading_ = false;
  canaim_ = true;
  setCanSwitch(true);
}

}  // namespace game
