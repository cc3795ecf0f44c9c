/*
 * Runs the firing and reloading of two pump guns as routines that play a clip, wait out its time
 * and move on. fire() asks startShot() first and leaves the rest to setfire(), which keeps
 * shotRunning_ set from the muzzle flash until its last wait is over. blaster hands its reload to
 * the shared reloadInOneClip(), while shotgun's setreload() moves shells from ammo to currentammo
 * one by one between beginReload() and endReload().
 */
#include "game/weapons/pump_guns.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(blaster)
LC_DEFINE_CLASS(shotgun)

// ---- blaster -----------------------------------------------------------------------------------

void blaster::describe(engine::ClassBuilder<blaster>& b) {
  describeFirearm(b, Lacks::AmmoToReload | Lacks::EjectShellAnim);
  b.field("pumpSound", &blaster::pumpSound).field("pumpAnim", &blaster::pumpAnim);
}

void blaster::onReady() {
  if (weaponselector* inv = inventory()) inv->showAIM(true);
}

void blaster::fire() {
  if (!startShot()) return;
  startRoutine(setfire());
}

engine::Routine blaster::setfire() {
  shotRunning_ = true;
  startRoutine(flashthemuzzle());
  shootFrom(muzzle);
  playFireSound();
  const float shot = shotWait(fireAnim);
  playShot(fireAnim);
  --currentammo;
  co_await engine::waitSeconds(shot);
  // The pump follows every shot, the last one of a clip too.
  playOnce(myAudioSource, pumpSound);
  playShot(pumpAnim);
  startRoutine(ejectshell(shellejectdelay));
  co_await engine::waitSeconds(shotWait(pumpAnim));
  shotRunning_ = false;
}

void blaster::reload() { reloadInOneClip(); }

// ---- shotgun -----------------------------------------------------------------------------------

void shotgun::describe(engine::ClassBuilder<shotgun>& b) {
  describeFirearm(b, Lacks::ReloadSound | Lacks::AmmoToReload | Lacks::SmoothDamping |
                         Lacks::FireAnimSpeed | Lacks::ReloadAnim | Lacks::EjectShellAnim |
                         Lacks::ClipShell);
  b.field("handshell", &shotgun::handshell)
      .field("pumpSound", &shotgun::pumpSound)
      .field("reloadonceSound", &shotgun::reloadonceSound)
      .field("reloadlastSound", &shotgun::reloadlastSound)
      .field("toreloadAnim", &shotgun::toreloadAnim)
      .field("reloadonceAnim", &shotgun::reloadonceAnim)
      .field("reloadlastAnim", &shotgun::reloadlastAnim)
      .field("pumpAnim", &shotgun::pumpAnim);
}

void shotgun::fire() {
  if (!startShot()) return;
  startRoutine(setfire());
  if (currentammo <= 0) reload();  // waits for the shot's clip; later frames start it
}

engine::Routine shotgun::setfire() {
  // Must be read before the shell is spent: with 1 loaded it is true and the pump and casing below
  // are skipped, with 2 it is false.
  const bool last = currentammo == 1;
  shotRunning_ = true;
  startRoutine(flashthemuzzle());
  shootFrom(muzzle);
  playFireSound();
  // The last shell's shot plays at the clip's own pace; the others at the gun's.
  playShot(fireAnim, last ? 1.0f : weaponSpecs.fireAnimSpeed);
  // Spent before the first wait, so the empty check that follows startRoutine() in fire() can see
  // the new count.
  --currentammo;
  co_await engine::waitSeconds(shotWait(fireAnim));
  if (!last) {
    playOnce(myAudioSource, pumpSound);
    playShot(pumpAnim);
    startRoutine(ejectshell(shellejectdelay));
    co_await engine::waitSeconds(shotWait(pumpAnim));
  }
  shotRunning_ = false;
}

void shotgun::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  startRoutine(setreload());
}

void shotgun::showHandShell(bool shown) {
  if (engine::Transform* h = handshell.get()) h->gameObject().setActive(shown);
}

engine::Routine shotgun::setreload() {
  beginReload();
  shellsLoaded_ = 0;
  playReload(toreloadAnim);
  co_await engine::waitSeconds(reloadWait(lengthOf(toreloadAnim)));
  const float once = reloadWait(lengthOf(reloadonceAnim));
  // Both counts are tested again for each shell, so loading stops at a full clip or an empty
  // reserve. With clipSize 8, currentammo 5 and ammo 2 it runs twice and ends at 7 and 0.
  while (currentammo < clipSize && ammo > 0) {
    play(reloadonceAnim, reloadFactor_);
    playOnce(myAudioSource, reloadonceSound);
    showHandShell(true);
    // The shell changes from reserve to clip 0.4 of the way through the step, as it vanishes from
    // the hand; the remaining 0.6 completes the step.
    co_await engine::waitSeconds(0.4f * once);
    --ammo;
    ++currentammo;
    ++shellsLoaded_;
    showHandShell(false);
    reportReserve();
    co_await engine::waitSeconds(0.6f * once);
  }
  playOnce(myAudioSource, reloadlastSound);
  play(reloadlastAnim, reloadFactor_);
  // setfire() ejects no casing for the last shell, so after an emptied clip the casing leaves
  // here, as the gun closes.
  startRoutine(ejectshell(shellejectdelay * 1.5f));
  co_await engine::waitSeconds(reloadWait(lengthOf(reloadlastAnim)));
  endReload();
}

}  // namespace game
