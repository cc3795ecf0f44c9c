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
  if (busy()) return;
  startRoutine(setfire());
  // The reload waits for the shot's clips; the empty-clip step of later frames starts it.
  if (currentammo <= 0) reload();
}

engine::Routine sniper::setfire() {
  const int32_t before = currentammo;
  shotRunning_ = true;
  startRoutine(flashthemuzzle());
  if (raycastfire* f = firer()) {
    f->currentmuzzle = muzzle;
    for (int32_t i = 0; i < f->projectilecount; ++i) f->firebullet();
  }
  kick();
  recoilView();
  playFireSound();
  playShot(fireAnim);
  --currentammo;
  ++shotsFired_;
  co_await engine::waitSeconds(shotWait(fireAnim));
  if (before > 1) {  // the last bullet is not followed by a bolt action
    playShot(ejectshellAnim);
    playOnce(myAudioSource, readySound);
    startRoutine(ejectshell(shellejectdelay));
    co_await engine::waitSeconds(shotWait(ejectshellAnim));
  }
  shotRunning_ = false;
}

void sniper::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  startRoutine(setreload());
  startRoutine(deactivateShell(reloadWait(lengthOf(reloadAnim) / 2)));
  playOnce(myAudioSource, reloadSound);
  playReload(reloadAnim);
}

engine::Routine sniper::setreload() {
  // The clip's own length, whatever the designer's playing speed; only the reload upgrade
  // shortens the waits.
  const float t = reloadWait(lengthOf(reloadAnim));
  beginReload();
  co_await engine::waitSeconds(t / 2);
  refillClip();
  co_await engine::waitSeconds(t / 2);
  playOnce(myAudioSource, readySound);
  play(ejectshellAnim, reloadFactor_);
  co_await engine::waitSeconds(reloadWait(lengthOf(ejectshellAnim)));
  endReload();
}

}  // namespace game
