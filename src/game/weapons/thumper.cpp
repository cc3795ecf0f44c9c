/*
 * Fires a two-barrelled gun and reloads it in one or two loads. fire() picks the barrel from the
 * count and calls reload() once the gun is empty. reload() chooses the long or the short clip, and
 * setreload() calls load() at fixed fractions of that clip's time, with loadStep() doing the
 * arithmetic.
 */
#include "game/weapons/thumper.h"

#include <algorithm>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(Thumper)

void Thumper::describe(engine::ClassBuilder<Thumper>& b) {
  describeFirearm(b, Lacks::EjectShellAnim | Lacks::Muzzle | Lacks::ClipShell);
  b.field("reload2Sound", &Thumper::reload2Sound)
      .field("reload2Anim", &Thumper::reload2Anim)
      .field("muzzleLeft", &Thumper::muzzleLeft)
      .field("muzzlesmokeleft", &Thumper::muzzlesmokeleft)
      .field("muzzleRight", &Thumper::muzzleRight)
      .field("muzzlesmokeright", &Thumper::muzzlesmokeright)
      .field("clipShellLeft", &Thumper::clipShellLeft)
      .field("clipShellRight", &Thumper::clipShellRight);
}

Thumper::Load Thumper::loadStep(int32_t clip, int32_t capacity, int32_t reserve) {
  // One load adds half the capacity, limited by the free room and the reserve. Capacity 2, clip 0
  // and reserve 5 give 1 and 4, then 2 and 3 on a second load. Negative counts are taken as 0,
  // which also keeps the clamp's upper bound from falling below its lower one.
  const int32_t room = std::max(0, capacity - std::max(0, clip));
  const int32_t gain = std::clamp(std::min(capacity / 2, room), 0, std::max(0, reserve));
  return {std::max(0, clip) + gain, std::max(0, reserve) - gain};
}

void Thumper::fire() {
  if (!startShot()) return;
  const bool right = currentammo == 1;  // the last shell sits in the right barrel
  startRoutine(right ? flashthemuzzle(muzzleRight, muzzlesmokeright)
                     : flashthemuzzle(muzzleLeft, muzzlesmokeleft));
  shootFrom(right ? muzzleRight : muzzleLeft);
  playFireSound();
  playShot(fireAnim, fireAnimSpeed);
  --currentammo;
  if (currentammo <= 0) reload();
}

void Thumper::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  // The spent shells drop as the gun breaks open.
  startRoutine(dropShells(shellejectdelay, std::max(0, clipSize - currentammo)));
  // Decided once and passed on, because the first load changes currentammo.
  const bool full = currentammo <= 0;
  lastShort_ = !full;
  if (full) {
    startRoutine(setreload(reloadWait(lengthOf(reloadAnim)), true));
    playOnce(myAudioSource, reloadSound);
    playReload(reloadAnim);
  } else {
    startRoutine(setreload(reloadWait(lengthOf(reload2Anim)), false));
    playOnce(myAudioSource, reload2Sound);
    playReload(reload2Anim, false);
  }
}

void Thumper::load() {
  const Load l = loadStep(currentammo, clipSize, ammo);
  currentammo = l.clip;
  ammo = l.reserve;
  reportReserve();
}

engine::Routine Thumper::setreload(float t, bool full) {
  beginReload();
  co_await engine::waitSeconds(0.5f * t);
  load();
  // An empty gun loads at 0.5 and 0.7 of the time, a partly loaded one only at 0.5. Both paths add
  // up to the whole of t before endReload().
  if (full) {
    co_await engine::waitSeconds(0.2f * t);
    load();
    co_await engine::waitSeconds(0.3f * t);
  } else {
    co_await engine::waitSeconds(0.5f * t);
  }
  endReload();
}

}  // namespace game
