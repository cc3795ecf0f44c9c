/*
 * Reloads a six-chamber gun one cartridge at a time and keeps the visible cartridges in step with
 * the loading. bulletactivator links the two: setreload() moves it, and afterRotation() turns it
 * into shown and hidden cartridges through cartridgesShown(). The same number picks the next
 * chamber's clip through chamberClip() and chamberAnim(), so the tables in cartridgesShown() and
 * chamberClip() must describe the same filling order.
 */
#include "game/weapons/revolver.h"

#include <algorithm>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(revolver)

void revolver::describe(engine::ClassBuilder<revolver>& b) {
  describeFirearm(b, Lacks::ReloadSound | Lacks::AmmoToReload | Lacks::SmoothDamping |
                         Lacks::ReloadAnim | Lacks::EjectShellAnim | Lacks::ClipShell);
  b.field("toreloadSound", &revolver::toreloadSound)
      .field("reloadonceSound", &revolver::reloadonceSound)
      .field("reloadlastSound", &revolver::reloadlastSound)
      .field("bullet1", &revolver::bullet1)
      .field("bullet2", &revolver::bullet2)
      .field("bullet3", &revolver::bullet3)
      .field("bullet4", &revolver::bullet4)
      .field("bullet5", &revolver::bullet5)
      .field("bullet6", &revolver::bullet6)
      .field("bulletactivator", &revolver::bulletactivator)
      .field("toreloadAnim", &revolver::toreloadAnim)
      .field("reloadonceAnim", &revolver::reloadonceAnim)
      .field("reloadlastAnim", &revolver::reloadlastAnim)
      .field("reloadB1Anim", &revolver::reloadB1Anim)
      .field("reloadB2Anim", &revolver::reloadB2Anim)
      .field("reloadB3Anim", &revolver::reloadB3Anim)
      .field("reloadB4Anim", &revolver::reloadB4Anim)
      .field("reloadB5Anim", &revolver::reloadB5Anim)
      .field("reloadB6Anim", &revolver::reloadB6Anim);
}

int32_t revolver::cartridgesShown(int32_t bulletactivator) {
  // Bits of bullet1 ... bullet6; the cylinder fills from the fifth and sixth chambers.
  constexpr int32_t kShown[] = {0b000000, 0b010000, 0b110000, 0b110100,
                                0b111100, 0b111110, 0b111111};
  if (bulletactivator < 0 || bulletactivator > kChambers) return -1;
  return kShown[bulletactivator];
}

int32_t revolver::chamberClip(int32_t bulletactivator) {
  // Entry n names the chamber whose bit appears between entries n and n + 1 of kShown. For n = 2
  // that is chamber 3, as 0b110000 becomes 0b110100. Change both tables together, or the clip
  // loads one chamber while the cartridge appears in another.
  constexpr int32_t kClip[] = {5, 6, 3, 4, 2, 1};
  if (bulletactivator < 0 || bulletactivator >= kChambers) return 0;
  return kClip[bulletactivator];
}

std::array<engine::Transform*, revolver::kChambers> revolver::cartridges() const {
  return {bullet1.get(), bullet2.get(), bullet3.get(), bullet4.get(), bullet5.get(), bullet6.get()};
}

engine::AnimationClip* revolver::chamberAnim(int32_t clip) const {
  engine::AnimationClip* const clips[] = {reloadB1Anim, reloadB2Anim, reloadB3Anim,
                                          reloadB4Anim, reloadB5Anim, reloadB6Anim};
  // Clips are numbered from 1, so the 0 that chamberClip() returns outside its range gives no clip
  // here.
  return clip >= 1 && clip <= kChambers ? clips[clip - 1] : nullptr;
}

void revolver::afterRotation(float) {
  // All six cartridges are set from the number on each call, so other code only has to change
  // bulletactivator. A value out of range leaves them as they were.
  const int32_t shown = cartridgesShown(bulletactivator);
  if (shown < 0) return;
  const auto all = cartridges();
  for (size_t i = 0; i < all.size(); ++i)
    if (engine::Transform* c = all[i]) c->gameObject().setActive((shown >> i) & 1);
}

void revolver::fire() { fireRound(false); }  // the cartridges stay in the cylinder

void revolver::reload() {
  if (busy() || !canreload_ || isreloading_) return;
  startRoutine(setreload());
}

engine::Routine revolver::setreload() {
  const float t = reloadWait(lengthOf(toreloadAnim));
  beginReload();
  chambersLoaded_.clear();
  playOnce(myAudioSource, toreloadSound);
  playReload(toreloadAnim);
  co_await engine::waitSeconds(0.6f * t);
  startRoutine(dropShells(shellejectdelay, std::max(0, clipSize - currentammo)));
  // Brings the shown cartridges down to the real count while the cylinder is open, since shots do
  // not change bulletactivator.
  bulletactivator = std::clamp(currentammo, 0, kChambers);
  co_await engine::waitSeconds(0.4f * t);
  // With clipSize 6, currentammo 2 and ammo 3, the clips for chambers 3, 4 and 2 play and the gun
  // ends with 5 loaded and none in reserve.
  while (currentammo < clipSize && ammo > 0) {
    const int32_t chamber = chamberClip(bulletactivator);
    engine::AnimationClip* clip = chamberAnim(chamber);
    play(clip, reloadFactor_);
    playOnce(myAudioSource, reloadonceSound);
    chambersLoaded_.push_back(chamber);
    // Raised before the wait, so the cartridge shows while its clip plays; the counts follow only
    // when the clip is over. The limit keeps the value within the table.
    bulletactivator = std::min(bulletactivator + 1, kChambers);
    co_await engine::waitSeconds(reloadWait(lengthOf(clip)));
    --ammo;
    ++currentammo;
    reportReserve();
  }
  playOnce(myAudioSource, reloadlastSound);
  play(reloadlastAnim, reloadFactor_);
  co_await engine::waitSeconds(reloadWait(lengthOf(reloadlastAnim)));
  endReload();
}

}  // namespace game
