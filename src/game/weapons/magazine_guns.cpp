/*
 * Fires and reloads three guns on top of the routines inherited from Firearm. The machine gun and
 * the paired guns spell out their own shot: effects first, then one round off currentammo, then a
 * reload request once the clip is empty. genericShooter hands both jobs to the shared routines.
 * The machine gun also redraws its belt from currentammo in afterRotation(), which leaves in
 * nextbullet_ the cartridge that the next fire() shows or hides.
 */
#include "game/weapons/magazine_guns.h"

#include <algorithm>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(machinegun)
LC_DEFINE_CLASS(genericShooter)
LC_DEFINE_CLASS(akimboShooter)

// ---- machinegun --------------------------------------------------------------------------------

void machinegun::describe(engine::ClassBuilder<machinegun>& b) {
  describeFirearm(b, Lacks::AmmoToReload | Lacks::EjectShellAnim | Lacks::ClipShell);
  b.field("reload2Sound", &machinegun::reload2Sound)
      .field("reload2Anim", &machinegun::reload2Anim)
      .field("bullet1", &machinegun::bullet1)
      .field("bullet2", &machinegun::bullet2)
      .field("bullet3", &machinegun::bullet3)
      .field("bullet4", &machinegun::bullet4)
      .field("bullet5", &machinegun::bullet5)
      .field("bullet6", &machinegun::bullet6)
      .field("bullet7", &machinegun::bullet7)
      .field("bullet8", &machinegun::bullet8);
}

// Works from the clip count alone. With 3 rounds left, kept is binary 1111: cartridges 1 to 4 stay
// as they are, 5 to 8 are hidden and number 4 blinks. With 20 rounds the whole belt shows and none
// blinks.
machinegun::Belt machinegun::belt(int32_t clip) {
  constexpr uint32_t kAll = (1u << kBelt) - 1;
  if (clip >= kBelt) return {kAll, 0, 0};
  // Here next is -1, which afterRotation() reads as "leave nextbullet_ alone", unlike 0, which
  // clears it.
  if (clip == kBelt - 1) return {0, kAll, -1};  // as it was, the blinking one too
  if (clip <= 0) return {0, 0, 1};
  // Cartridges 1 to n keep their state, n + 1 blinks (kept too), n + 2 to 8 are gone.
  const uint32_t kept = (1u << (clip + 1)) - 1;
  return {0, kept, clip + 1};
}

// A clip of 3 with a reserve of 100 gives the short reload, and so does an empty clip with a
// reserve of 5. An empty clip with a reserve of 6 or more gives the full one.
bool machinegun::shortReload(int32_t clip, int32_t reserve) {
  return (clip >= 1 && clip <= 6) || reserve < 6;
}

std::array<engine::Transform*, machinegun::kBelt> machinegun::cartridges() const {
  return {bullet1.get(), bullet2.get(), bullet3.get(), bullet4.get(),
          bullet5.get(), bullet6.get(), bullet7.get(), bullet8.get()};
}

void machinegun::afterRotation(float) {
  const Belt b = belt(currentammo);
  const auto all = cartridges();
  // Cartridges under a keep bit must not be touched, or this loop would undo the blinking that
  // fire() does through setActive(). Unassigned cartridges are skipped.
  for (size_t i = 0; i < all.size(); ++i)
    if (engine::Transform* c = all[i]; c && !((b.keep >> i) & 1))
      c->gameObject().setActive((b.shown >> i) & 1);
  if (b.next == 0) nextbullet_ = {};
  if (b.next > 0) nextbullet_ = all[static_cast<size_t>(b.next - 1)];
}

void machinegun::fire() {
  // This comes before the busy() check so that an empty gun asks for a reload instead of blinking
  // a cartridge.
  if (currentammo <= 0) {
    reload();
    return;
  }
  if (busy()) {
    // The next cartridge shows while the trigger is held between shots.
    if (engine::Transform* n = nextbullet_.get()) n->gameObject().setActive(true);
    return;
  }
  // The blinking cartridge goes dark as its shot leaves. Going from 3 rounds to 2 hides cartridge
  // 4, and the next afterRotation() makes number 3 the blinking one.
  if (engine::Transform* n = nextbullet_.get()) n->gameObject().setActive(false);
  kick(-0.05f, 0.05f);
  startRoutine(flashthemuzzle());
  recoilView();
  shootFrom(muzzle);
  playFireSound(0.2f);
  playShot(fireAnim, fireAnimSpeed);
  --currentammo;
  startRoutine(ejectshell(shellejectdelay));
  // reload() turns the request away while busy() holds; the empty check at the top then repeats it
  // on a later fire().
  if (currentammo <= 0) reload();
}

void machinegun::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  // Chosen before the refill routine starts, because the refill changes the counts that the choice
  // rests on.
  lastShort_ = shortReload(currentammo, ammo);
  if (lastShort_) {
    startRoutine(refillDuring(reloadWait(lengthOf(reload2Anim)), kRefillShare));
    playOnce(myAudioSource, reload2Sound);
    playReload(reload2Anim, false);
  } else {
    startRoutine(refillDuring(reloadWait(lengthOf(reloadAnim)), kRefillShare));
    playOnce(myAudioSource, reloadSound);
    playReload(reloadAnim);
  }
}

// ---- genericShooter ----------------------------------------------------------------------------

void genericShooter::describe(engine::ClassBuilder<genericShooter>& b) {
  describeFirearm(b, Lacks::AmmoToReload | Lacks::SmoothDamping | Lacks::EjectShellAnim);
}

void genericShooter::onReady() {
  if (weaponselector* inv = inventory()) inv->showAIM(true);
}

void genericShooter::fire() { fireRound(); }

void genericShooter::reload() { reloadInOneClip(); }

// ---- akimboShooter -----------------------------------------------------------------------------

void akimboShooter::describe(engine::ClassBuilder<akimboShooter>& b) {
  describeFirearm(b, Lacks::FireAudioSource | Lacks::AmmoToReload | Lacks::FireAnim |
                         Lacks::EjectShellAnim | Lacks::ShellPos | Lacks::Muzzle |
                         Lacks::ClipShell);
  // Each gun of the pair has its own sound source, shot clip, casing exit and muzzle, so these
  // fields stand in for the single ones marked as lacking above.
  b.field("fireAudioSource1", &akimboShooter::fireAudioSource1)
      .field("fireAudioSource2", &akimboShooter::fireAudioSource2)
      .field("fireAnim1", &akimboShooter::fireAnim1)
      .field("fireAnim2", &akimboShooter::fireAnim2)
      .field("shellPos1", &akimboShooter::shellPos1)
      .field("shellPos2", &akimboShooter::shellPos2)
      .field("muzzle1", &akimboShooter::muzzle1)
      .field("muzzlesmoke1", &akimboShooter::muzzlesmoke1)
      .field("muzzle2", &akimboShooter::muzzle2)
      .field("muzzlesmoke2", &akimboShooter::muzzlesmoke2);
}

void akimboShooter::fire() {
  if (!startShot()) return;
  // Read once, so that flash, shot, sound, animation, count and casing all belong to the same gun;
  // fireleft_ flips only after the last of them. Both guns draw on one currentammo, and reload()
  // leaves the turn as it is.
  const bool second = fireleft_;
  startRoutine(second ? flashthemuzzle(muzzle2, muzzlesmoke2)
                      : flashthemuzzle(muzzle1, muzzlesmoke1));
  shootFrom(second ? muzzle2 : muzzle1);
  playFireSound(second ? fireAudioSource2 : fireAudioSource1, 0.1f);
  playShot(second ? fireAnim2 : fireAnim1, fireAnimSpeed);
  --currentammo;
  ++(second ? shots2_ : shots1_);
  startRoutine(ejectshellAt(shellejectdelay, second ? shellPos2 : shellPos1));
  fireleft_ = !second;
  if (currentammo <= 0) reload();
}

void akimboShooter::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  startRoutine(refillDuring(reloadWait(lengthOf(reloadAnim))));
  playOnce(myAudioSource, reloadSound);
  playReload(reloadAnim);
}

}  // namespace game
